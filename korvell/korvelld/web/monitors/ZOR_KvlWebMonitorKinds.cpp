// The rows of web/ZOR_KvlWebMonitorKinds.h, each from its kind's web file.
#include "web/ZOR_KvlWebMonitorKinds.h"
#include <iterator>
#include "model/ZOR_KvlMonitorKinds.h"
#include "web/monitors/ZOR_KvlWebDrvForm.h"
#include "web/monitors/ZOR_KvlWebFimForm.h"
#include "web/monitors/ZOR_KvlWebPrtForm.h"
#include "web/monitors/ZOR_KvlWebRegForm.h"
#include "web/monitors/ZOR_KvlWebSftForm.h"

namespace {

// A row's position is its key: Find takes the monitor type as the index, so the rows must stand in
// the order of the type values.
constexpr tagKVL_WEB_MONITOR_KIND kKinds[] = {
    ZOR_KvlWebFimForm::Row(), ZOR_KvlWebDrvForm::Row(), ZOR_KvlWebRegForm::Row(),
    ZOR_KvlWebSftForm::Row(), ZOR_KvlWebPrtForm::Row(),
};
static_assert(ZOR_KvlMonitorKinds::OneRowEach(kKinds, &tagKVL_WEB_MONITOR_KIND::type), "one row per monitor type");

}  // namespace

// A type past the last row gives nullptr; with these five rows, 4 is the highest type that finds
// one.
const tagKVL_WEB_MONITOR_KIND* ZOR_KvlWebMonitorKinds::Find(uint32_t type) {
    return type < std::size(kKinds) ? &kKinds[type] : nullptr;
}
