/*
 * Keeps the window scale and text size as percentages in the user defaults; each setter saves
 * first, because the apply function reads the kept value back.
 */
#include "services/InterfaceScale.h"

#include "net/Constants.h"
#include "platform/engine/Director.h"
#include "platform/engine/Label.h"
#include "platform/engine/UserDefault.h"

using namespace velmora::engine;

namespace {

// Applied on both reading and writing, so an unlisted value such as 110 becomes 100 even if it was
// already stored.
int offered(int percent) { return percent == 125 || percent == 150 ? percent : 100; }
int offeredText(int percent) { return percent == 115 || percent == 130 ? percent : 100; }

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
    // Without a view the saved scale simply waits for a later call.
    if (!view) return;
    const int k = keptInterfaceScale();
    // Multiplies before dividing: 125 / 100 alone would be cut to 1 and lose the scale.
    view->requestWindowSize(static_cast<int>(constants::kDesignWidth) * k / 100,
                            static_cast<int>(constants::kDesignHeight) * k / 100);
}

int keptTextSize() {
    return offeredText(UserDefault::getInstance()->getIntegerForKey(constants::kKeyTextSize, 100));
}

void setTextSize(int percent) {
    UserDefault::getInstance()->setIntegerForKey(constants::kKeyTextSize, offeredText(percent));
    UserDefault::getInstance()->flush();
    applyTextSize();
}

void applyTextSize() { Label::setTextScale(static_cast<float>(keptTextSize()) / 100); }
