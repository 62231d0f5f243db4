// Calls into the host activity and the native callbacks it answers with.

#include <rapidjson/document.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>

#include "net/EventHandler.h"
#include "net/Constants.h"
#include "net/JsonDocument.h"
#include "net/SFSRequest.h"
#include "platform/engine/UserDefault.h"
#include "platform/host/Activity.h"
#include "services/Utils.h"

namespace {

// Passes the game's requests to the host activity, brings its answers back to whichever screen
// listens, and keeps store purchases until the server has judged them. Answers arrive in static
// callbacks that look up the event hub when called; with no hub or no handler, nobody is notified.
// A reported purchase is stored first, then sent, and removed once its order is answered or the
// request refuses its form. pendingPurchases and purchasesInFlight_ work as a pair: the first
// purchasesInFlight_ entries are sent and await an answer, the rest are unsent, so whatever
// changes the list must keep the count right.
EventHandler* hub() { return EventHandler::getSingletonPtr(); }

constexpr const char* kProductPrefix = "com.chan.brisela.goi.";
// A store's purchase text is product, order and signature: well under this.
constexpr std::size_t kMaxPurchaseBytes = 1024;
// One product's details are a few hundred bytes.
constexpr std::size_t kMaxProductDetailBytes = 8 * 1024;

// The entry of a comma list at the place of the pack in "inapp", as a positive number.
std::optional<double> packNumber(const GameConfig& config, const std::string& list, const std::string& productId) {
    // Searching backwards from position 0 can match only at the very start, so this is a plain
    // prefix test.
    if (productId.rfind(kProductPrefix, 0) != 0) return std::nullopt;
    std::vector<std::string> suffixes, values;
    Utils::split(config.inapp, ',', suffixes);
    Utils::split(list, ',', values);
    // The two lists are matched by position: with inapp "a,b,c" and a list "5,6,7", the product
    // whose id ends in "b" is at place 1 and gets 6.
    const auto at = std::find(suffixes.begin(), suffixes.end(), productId.substr(std::strlen(kProductPrefix)));
    const auto i = static_cast<std::size_t>(at - suffixes.begin());
    // The price list may be shorter than the pack list; a pack without an entry has no number.
    if (at == suffixes.end() || i >= values.size()) return std::nullopt;
    const std::string& text = values[i];
    char* end = nullptr;
    // strtod sets errno on overflow but never clears it, so an earlier error would otherwise
    // reject a good number.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // Refuses an empty entry, trailing characters as in "12k", and zero or negative values.
    // Writing !(value > 0) also catches NaN, which value <= 0 would let through, and the upper
    // bound stops infinity.
    if (text.empty() || *end != '\0' || errno != 0 || !(value > 0) || value > 1e12) return std::nullopt;
    return value;
}

}  // namespace

void Utils::loginFacebook() { velmora::host::activity().loginFacebook(); }

void Utils::logoutFacebook() {
    // Only a session that was opened through Facebook (loginKind 1) has one to close.
    if (loginKind == 1) velmora::host::activity().logoutFacebook();
}

void Utils::inviteFacebookFriends() { velmora::host::activity().inviteFacebookFriends(); }

void Utils::activeAccountKit() { velmora::host::activity().activeAccountKit(); }

void Utils::purchaseItem(const std::string& productId, std::optional<bool> toGold) {
    // Noted before the host is called, so keepPurchase finds it however soon the purchase is
    // reported. Without toGold an earlier choice for the same product stays in force.
    if (toGold) purchaseCredits_[productId] = *toGold;
    velmora::host::activity().purchaseProduct(productId);
}

std::optional<double> Utils::storePriceOf(const std::string& productId) const {
    return packNumber(gameConfig, gameConfig.inappPrices, productId);
}

double Utils::storeCreditOf(const ProductData& product, bool gold) const {
    // The amount is the text after the last dot: an id ending in ".20" gives 20 Quan. Text that is
    // not a number counts as 0, and a negative one is raised to 0.
    const auto dot = product.productId.rfind('.');
    const double quan = std::max(0.0, std::atof(product.productId.c_str() + (dot == std::string::npos ? 0 : dot + 1)));
    if (gold) return quan;
    // A server that does not say credits Xu at the rate of the card tables, five to one.
    const auto xu = packNumber(gameConfig, gameConfig.inappXu, product.productId);
    // For a pack of 20 Quan without a usable entry in inappXu this gives 100 Xu.
    return xu ? *xu : quan * 5;
}

void Utils::queryIAPProduct() {
    static const char* kTitles[] = {"10 ", "15 ", "20 "};
    static const double kPrices[] = {22000, 105000, 210000};
    std::vector<std::string> suffixes;
    split(gameConfig.inapp, ',', suffixes);
    // The list is rebuilt before the store is asked, because callbackQueryIAPProduct only updates
    // products already in it.
    products.clear();
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < suffixes.size(); ++i) {
        ProductData product;
        product.productId = kProductPrefix + suffixes[i];
        // Beyond the three known packs the store's answer supplies price and title.
        product.title = i < 3 ? kTitles[i] : suffixes[i] + " ";
        // The content's price until the store answers; without one the known packs' usual prices.
        product.price = storePriceOf(product.productId).value_or(i < 3 ? kPrices[i] : 0);
        product.currency = "vnd";
        ids.push_back(product.productId);
        products.push_back(std::move(product));
    }
    velmora::host::activity().queryIAPProducts(ids);
    // Listeners can show the provisional prices at once; they are told again when the store
    // answers.
    if (hub() && hub()->onProductsChanged) hub()->onProductsChanged();
}

void Utils::openSMS(const std::string& number, const std::string& body) {
    velmora::host::activity().openSMS(number, body);
}

void Utils::openTel(const std::string& number) { velmora::host::activity().openCall(number); }

bool Utils::hostSupports(velmora::host::Activity::Feature feature) const {
    return velmora::host::activity().supports(feature);
}

std::string Utils::getDeviceId() const {
    std::string id = velmora::host::activity().getDeviceId();
    // Callers always get a non-empty id, even from a host that has none.
    return id.empty() ? "unknown" : id;
}

void Utils::callbackLoginFacebook(const std::string& token) {
    if (hub() && hub()->onLoginFacebook) hub()->onLoginFacebook(token);
}

void Utils::callbackFacebookInvite(const std::string& result) {
    if (hub() && hub()->onFacebookInvite) hub()->onFacebookInvite(result);
}

void Utils::callbackActiveAccountKit(const std::string& result) {
    if (hub() && hub()->onActiveAccountKit) hub()->onActiveAccountKit(result);
}

void Utils::callbackPurchaseSuccess(const std::string& purchase) {
    // Kept first, so that the purchase outlives a quit before the server answers for it; with no
    // screen listening the main menu sends it on its next entry.
    if (!purchase.empty() && getSingletonPtr()) getSingleton().keepPurchase(purchase);
    if (hub() && hub()->onPurchaseSuccess) hub()->onPurchaseSuccess(purchase);
}

void Utils::keepPurchase(const std::string& purchase) {
    // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be negative
    // and look like control characters. A line feed must be refused, since the stored list uses it
    // to separate purchases.
    const bool printable = std::all_of(purchase.begin(), purchase.end(),
                                       [](char c) { return static_cast<unsigned char>(c) >= 0x20; });
    if (purchase.size() > kMaxPurchaseBytes || !printable) {
        std::fprintf(stderr, "velmora: purchase from the store refused: %zu bytes%s\n", purchase.size(),
                     printable ? "" : " with control characters");
        return;
    }
    std::string kept = purchase;
    std::istringstream words(purchase);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    // Only the plain three-word form gets the money word: "p1 o1 sig" becomes "p1 o1 sig quan"
    // when p1 was last started for Quan. With no choice noted for the product the text stays as it
    // came.
    if (fields.size() == 3)
        if (const auto credit = purchaseCredits_.find(fields[0]); credit != purchaseCredits_.end())
            kept += credit->second ? " quan" : " xu";
    if (std::find(pendingPurchases.begin(), pendingPurchases.end(), kept) != pendingPurchases.end()) return;
    // Added at the end, behind the entries already sent, so the next sendPendingPurchases picks it
    // up.
    pendingPurchases.push_back(std::move(kept));
    savePendingPurchases();
}

// Each account's purchases are its own: another account on the device never sends them.
std::string Utils::pendingPurchasesKey() const { return constants::kKeyPendingPurchases + purchasesAccount_; }

void Utils::savePendingPurchases() {
    std::string lines;
    for (const auto& purchase : pendingPurchases) lines += purchase + "\n";
    auto* store = velmora::engine::UserDefault::getInstance();
    if (lines.empty())
        store->deleteValueForKey(pendingPurchasesKey());
    else
        store->setStringForKey(pendingPurchasesKey(), lines);
}

void Utils::loadPendingPurchases() {
    pendingPurchases.clear();
    purchasesInFlight_ = 0;
    split(velmora::engine::UserDefault::getInstance()->getStringForKey(pendingPurchasesKey()), '\n',
          pendingPurchases);
    // The stored text ends each purchase with a line feed, so splitting can leave empty pieces,
    // which must not be taken for purchases.
    std::erase(pendingPurchases, std::string());
}

void Utils::switchPurchasesAccount(const std::string& account) {
    // User records can arrive repeatedly for one login. Reloading then would reset the sent count
    // and send the same purchases again.
    if (account == purchasesAccount_) return;
    // Purchases kept while nobody was logged in (or by an older version) go to the first account.
    std::vector<std::string> unclaimed;
    // Copied now because loadPendingPurchases empties the list. A list that belongs to a named
    // account is not carried over; it remains in the store under that account's key.
    if (purchasesAccount_.empty()) unclaimed = pendingPurchases;
    // Must be set before loading, since the store key is built from it.
    purchasesAccount_ = account;
    loadPendingPurchases();
    if (unclaimed.empty()) return;
    for (auto& purchase : unclaimed)
        if (std::find(pendingPurchases.begin(), pendingPurchases.end(), purchase) == pendingPurchases.end())
            pendingPurchases.push_back(std::move(purchase));
    savePendingPurchases();
    // Removed only after the merged list is saved under the account, so the purchases are always
    // stored somewhere, and a later account does not claim them too.
    velmora::engine::UserDefault::getInstance()->deleteValueForKey(constants::kKeyPendingPurchases);
}

void Utils::callbackQueryIAPProduct(const std::vector<std::string>& productJson) {
    Utils* utils = getSingletonPtr();
    if (!utils) return;
    std::vector<ProductData> answers;
    for (const auto& text : productJson) {
        rapidjson::Document doc;
        if (!json_document::parse(text, doc, kMaxProductDetailBytes) || !doc.IsObject()) {
            std::fprintf(stderr, "velmora: store product details refused (not a small JSON object)\n");
            continue;
        }
        const auto id = doc.FindMember("productId");
        const auto micros = doc.FindMember("price_amount_micros");
        const auto currency = doc.FindMember("price_currency_code");
        // An answer without a text id and a numeric price is skipped, while a missing currency is
        // accepted.
        if (id == doc.MemberEnd() || !id->value.IsString() || micros == doc.MemberEnd() || !micros->value.IsNumber())
            continue;
        ProductData answer;
        answer.productId = id->value.GetString();
        // The store gives millionths of the currency unit: 22000000000 becomes 22000.
        answer.price = micros->value.GetDouble() / 1000000.0;
        if (currency != doc.MemberEnd() && currency->value.IsString()) answer.currency = currency->value.GetString();
        const auto dot = answer.productId.rfind('.');
        answer.title = (dot == std::string::npos ? answer.productId : answer.productId.substr(dot + 1)) + " Quan";
        answers.push_back(std::move(answer));
    }
    // Answers for products not in the list are ignored, and products without an answer keep their
    // provisional price and title.
    for (auto& product : utils->products) {
        for (const auto& answer : answers) {
            if (answer.productId != product.productId) continue;
            product.price = answer.price;
            product.title = answer.title;
            product.currency = answer.currency;
            break;
        }
    }
    if (hub() && hub()->onProductsChanged) hub()->onProductsChanged();
}

// The targets are static functions, so the table ties the host to no particular Utils object.
velmora::host::Callbacks Utils::hostCallbacks() {
    velmora::host::Callbacks callbacks;
    callbacks.loginFacebook = &Utils::callbackLoginFacebook;
    callbacks.facebookInvite = &Utils::callbackFacebookInvite;
    callbacks.activeAccountKit = &Utils::callbackActiveAccountKit;
    callbacks.purchaseSuccess = &Utils::callbackPurchaseSuccess;
    callbacks.queryIAPProduct = &Utils::callbackQueryIAPProduct;
    return callbacks;
}

void Utils::solveCachedPurchases() {
    // Whatever went out on an earlier link may never have been answered: all go again.
    purchasesInFlight_ = 0;
    // For purchases stored without a money word, ispmE decides: Quan when it is true, Xu
    // otherwise.
    sendPendingPurchases(ispmE());
}

void Utils::sendPendingPurchases(bool toGold) {
    SFSRequest* request = SFSRequest::getSingletonPtr();
    if (!request) return;
    // Starts at the first unsent entry: with three pending and one in flight, places 1 and 2 are
    // sent. Each pass either raises the count or shortens the list, so the loop ends.
    while (purchasesInFlight_ < pendingPurchases.size()) {
        const std::string& purchase = pendingPurchases[purchasesInFlight_];
        // A purchase kept with its money goes in that money; an older one in the caller's.
        const auto last = purchase.rfind(' ');
        const std::string credit = last == std::string::npos ? "" : purchase.substr(last + 1);
        // In a purchase of only three words the last one is the signature, which matches neither
        // money word, so toGold decides.
        const bool gold = credit == "quan" ? true : credit == "xu" ? false : toGold;
        if (request->RequestPayment(purchase, gold)) {
            ++purchasesInFlight_;
            continue;
        }
        // The server could never check it; say so rather than keep it for ever.
        std::fprintf(stderr, "velmora: purchase refused: \"%s\" is not product, order and signature\n",
                     purchase.substr(0, purchase.find(' ')).c_str());
        // The count stays as it is, because the next purchase moves into this place. The reference
        // taken above must not be used after this erase.
        pendingPurchases.erase(pendingPurchases.begin() + static_cast<std::ptrdiff_t>(purchasesInFlight_));
        savePendingPurchases();
    }
}

void Utils::onPaymentAnswered(const std::string& orderId) {
    // A purchase is "product order signature"; the order names it.
    for (std::size_t i = 0; i < pendingPurchases.size(); ++i) {
        std::istringstream fields(pendingPurchases[i]);
        std::string product, order;
        fields >> product >> order;
        // The empty check keeps an answer without an order id from matching an entry whose own
        // order is missing.
        if (orderId.empty() || order != orderId) continue;
        pendingPurchases.erase(pendingPurchases.begin() + static_cast<std::ptrdiff_t>(i));
        // Removing a sent entry shifts the rest forward. With two of three in flight and the first
        // answered, the count drops to 1 and the unsent third, now at place 1, is still next to
        // go.
        if (i < purchasesInFlight_) --purchasesInFlight_;
        savePendingPurchases();
        return;
    }
}
