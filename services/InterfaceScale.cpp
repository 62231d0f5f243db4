#include "services/InterfaceScale.h"

#include "net/Constants.h"
#include "platform/engine/Director.h"
#include "platform/engine/UserDefault.h"

using namespace velmora::engine;

namespace {

int offered(int percent) { return percent == 125 || percent == 150 ? percent : 100; }

}  // namespace

int keptInterfaceScale() {
    return offered(UserDefault::getInstance()->getIntegerForKey(constants::kKeyInterfaceScale, 100));
}

void setInterfaceScale(int percent) {
    UserDefault::getInstance()->setIntegerForKey(constants::kKeyInterfaceScale, offered(percent));
    UserDefault::getInstance()->flush();
    applyInterfaceScale();
}

void applyInterfaceScale() {
    View* view = Director::getInstance()->getView();
    if (!view) return;
    const int k = keptInterfaceScale();
    view->requestWindowSize(static_cast<int>(constants::kDesignWidth) * k / 100,
                            static_cast<int>(constants::kDesignHeight) * k / 100);
}
