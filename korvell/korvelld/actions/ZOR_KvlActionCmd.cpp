/*
 * Accepts a command only if report and action list are valid.
 */
#include "actions/ZOR_KvlActionCmd.h"

ZOR_KvlActionCmd::ZOR_KvlActionCmd() { m_valid = m_report.IsValid() && m_actions.IsValid() ? 1 : 0; }
