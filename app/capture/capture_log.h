#pragma once

#include <QLoggingCategory>

// Screenshot capture and screen recording.
Q_DECLARE_LOGGING_CATEGORY(lcCapture)
