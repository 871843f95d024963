/*
 * Defines the logging category that the form and the report actions write to.
 */
#include "without_jira_log.h"

Q_LOGGING_CATEGORY(lcWithoutJira, "quibbet.without_jira")
