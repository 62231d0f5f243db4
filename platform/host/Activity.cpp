/*
 * Keeps plain global pointers that own nothing, so an installed object must outlive its use;
 * setting null brings the do-nothing object back.
 */
#include "platform/host/Activity.h"

namespace velmora::host {

namespace {
Activity g_missingActivity;
Analytics g_missingAnalytics;
Activity* g_activity = nullptr;
Analytics* g_analytics = nullptr;
}  // namespace

Activity& activity() { return g_activity ? *g_activity : g_missingActivity; }
Analytics& analytics() { return g_analytics ? *g_analytics : g_missingAnalytics; }
void setActivity(Activity* a) { g_activity = a; }
void setAnalytics(Analytics* a) { g_analytics = a; }

}  // namespace velmora::host
