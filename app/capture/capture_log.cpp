/*
 * Defines the logging category that the capture and recording code shares.
 */
#include "capture_log.h"

Q_LOGGING_CATEGORY(lcCapture, "quibbet.capture")
