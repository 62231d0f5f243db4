/*
 * Runs the money and message side of an account over database tables: buying and cancelling shop
 * orders, crediting cards, store receipts and gift codes, and paging through mail and news. A
 * money operation opens a transaction, checks its rows, marks the card, order, receipt or code as
 * spent, moves the balance through Accounts and writes a matching flow through books before it
 * commits. A refusal returns before the commit, so whatever was written until then is rolled back.
 * takeJackpot is the exception: it opens no transaction and relies on its caller's. Times come in
 * as `now` in epoch seconds, so results depend on the arguments and the tables.
 */
#include "server/Economy.h"

#include <algorithm>

#include "server/Accounts.h"
#include "server/Books.h"
#include "server/Content.h"
#include "server/Crypto.h"
#include "server/Database.h"

#include <cmath>


namespace velmora::server {

namespace {

// Builds the text from the last digit forward and puts a dot in front of each full group of three,
// so 1234567 gives "1.234.567". The test for a non-zero count keeps a dot from landing behind the
// last digit. The sign is set aside first, so it is never counted as a digit.
std::string groupThousands(std::int64_t amount) {
  std::string digits = std::to_string(amount < 0 ? -amount : amount);
  std::string out;
  int count = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (count && count % 3 == 0) out.insert(out.begin(), '.');
    out.insert(out.begin(), *it);
    ++count;
  }
  return amount < 0 ? "-" + out : out;
}

// Names only the parts above zero, gold first: 1500 silver and 20 gold read "20 Quan và 1.500 Xu".
// Fractions are cut off, and two zeros give an empty text.
std::string creditText(double silver, double gold) {
  std::string text;
  if (gold > 0) text += groupThousands(static_cast<std::int64_t>(gold)) + " Quan";
  if (silver > 0) {
    if (!text.empty()) text += " và ";
    text += groupThousands(static_cast<std::int64_t>(silver)) + " Xu";
  }
  return text;
}

// The zero amounts tell the caller that no balance moved. Returning this while a Transaction is
// still open is what undoes the work done so far.
Outcome refused(std::string message) { return Outcome{false, std::move(message), 0, 0}; }

}  // namespace

// Silver 0 with gold 20 writes one gold flow, 5 with 20 writes both, and 0 with 0 writes a single
// silver flow of zero.
void Economy::recordCredit(std::string_view kind, std::int64_t account, double silver, double gold,
                           std::string_view ref, std::int64_t now) {
  // Each credit leaves a flow even when it is worth nothing, so every record has its own.
  if (silver != 0 || gold == 0) books::recordFlow(db_, kind, account, kSilver, silver, ref, now);
  if (gold != 0) books::recordFlow(db_, kind, account, kGold, gold, ref, now);
}

// Status 4 is what cancelOrder sets, so cancelling gives a piece back to the stock without any
// counter to keep in step.
std::int64_t Economy::ordersHeld(int itemId) {
  // Orders not cancelled hold their piece: the content's stock is what there was to sell in all.
  Statement held(db_, "SELECT COUNT(*) FROM shop_orders WHERE item = ? AND status != 4");
  held.bind(1, itemId);
  return held.step() ? held.getInt(0) : 0;
}

// The remainder is worked out on each call and never stored: a stock of 10 with 3 orders held
// shows 7. The floor of zero matters when the content's stock is lowered below what is already
// ordered. Items whose stock is zero or less keep their value as it is.
std::vector<ShopItem> Economy::shopItems() {
  Statement query(db_, "SELECT id, name, price, second_price, item_type, image_url, item_short FROM shop_items ORDER BY id");
  std::vector<ShopItem> out;
  while (query.step())
    out.push_back({static_cast<int>(query.getInt(0)), query.getText(1), static_cast<int>(query.getInt(2)),
                   static_cast<int>(query.getInt(3)), static_cast<int>(query.getInt(4)), query.getText(5),
                   static_cast<int>(query.getInt(6))});
  // A limited item shows what is left of it.
  for (ShopItem& i : out)
    if (i.itemShort > 0) i.itemShort = static_cast<int>(std::max<std::int64_t>(0, i.itemShort - ordersHeld(i.id)));
  return out;
}

Outcome Economy::exchange(std::int64_t account, int itemId, std::int64_t now) {
  // The stock is counted and the order written in one transaction, so no two orders take the last one.
  Transaction tx(db_);
  // Statements declared after the transaction are destroyed before it, so they are finished by the
  // time an early return rolls back.
  Statement item(db_, "SELECT name, price, item_short FROM shop_items WHERE id = ?");
  item.bind(1, itemId);
  if (!item.step()) return refused("Vật phẩm không tồn tại.");
  std::string name = item.getText(0);
  int price = static_cast<int>(item.getInt(1));
  const std::int64_t stock = item.getInt(2);
  // Only a stock above zero is a limit. The new order is not yet in the count, so with a stock of
  // 5 the fifth order passes at 4 held and the sixth is refused at 5.
  if (stock > 0 && ordersHeld(itemId) >= stock) return refused("Vật phẩm này đã hết hàng.");
  // The price goes in as a negative amount of gold, and a false result is taken as too little
  // gold. This has to come before the insert's success is reported, since the balance is not
  // checked anywhere else here.
  if (!accounts_.addMoney(account, 0, -price)) return refused("Bạn không đủ Quan để đổi vật phẩm này.");
  Statement order(db_, "INSERT INTO shop_orders (account, item, product, price, status, created) VALUES (?, ?, ?, ?, 1, ?)");
  // Name and price are copied into the order, so it keeps the terms of the purchase; cancelOrder
  // refunds this stored price, not the shop's current one. Status 1 is the only one that can still
  // be cancelled.
  order.bind(1, account).bind(2, itemId).bind(3, name).bind(4, price).bind(5, now);
  order.run();
  // The order's id is the flow's reference, so it must be read before another insert on this
  // connection replaces it.
  books::recordFlow(db_, "shop", account, kGold, -price, std::to_string(db_.lastInsertId()), now);
  tx.commit();
  return Outcome{true, "Đổi thành công " + name + ". Đơn hàng đang chờ xác nhận.", 0, -static_cast<double>(price)};
}

// Pages count from zero, newest order first: page 2 with 10 per page skips 20 rows. The offset is
// multiplied in 64 bits so that a large page number cannot overflow an int.
std::vector<ShopOrder> Economy::orders(std::int64_t account, int page, int pageSize) {
  if (page < 0) page = 0;
  Statement query(db_,
                  "SELECT id, item, product, price, status, created, delivered, detail FROM shop_orders "
                  "WHERE account = ? ORDER BY id DESC LIMIT ? OFFSET ?");
  query.bind(1, account).bind(2, pageSize).bind(3, static_cast<std::int64_t>(page) * pageSize);
  std::vector<ShopOrder> out;
  while (query.step()) {
    ShopOrder o;
    o.id = query.getInt(0);
    o.item = static_cast<int>(query.getInt(1));
    o.product = query.getText(2);
    o.price = static_cast<int>(query.getInt(3));
    o.status = static_cast<int>(query.getInt(4));
    o.exchangeTime = timeText(query.getInt(5));
    o.deliveryTime = timeText(query.getInt(6));
    o.detail = query.getText(7);
    // An order without a stored detail still gets a line of text, made from its id and product.
    if (o.detail.empty()) o.detail = "Đơn hàng " + std::to_string(o.id) + ": " + o.product;
    out.push_back(std::move(o));
  }
  return out;
}

Outcome Economy::cancelOrder(std::int64_t account, std::int64_t orderId, std::int64_t now) {
  Transaction tx(db_);
  // The account is part of the lookup, so another player's order is answered as if it did not
  // exist.
  Statement order(db_, "SELECT price, status FROM shop_orders WHERE id = ? AND account = ?");
  order.bind(1, orderId).bind(2, account);
  if (!order.step()) return refused("Không tìm thấy đơn hàng.");
  int price = static_cast<int>(order.getInt(0));
  // A second cancel finds status 4 and stops here, which keeps the price from being refunded
  // twice.
  if (order.getInt(1) != 1) return refused("Đơn hàng này không thể hủy.");
  Statement cancel(db_, "UPDATE shop_orders SET status = 4 WHERE id = ? AND status = 1");
  cancel.bind(1, orderId);
  cancel.run();
  accounts_.addMoney(account, 0, price);
  // The reference is the same order id that exchange used, under another kind, so purchase and
  // refund can be matched in the books.
  books::recordFlow(db_, "shop-cancel", account, kGold, price, std::to_string(orderId), now);
  tx.commit();
  return Outcome{true, "Đã hủy đơn hàng, hoàn lại " + groupThousands(price) + " Quan.", 0, static_cast<double>(price)};
}

Outcome Economy::chargeCard(std::int64_t account, std::string_view provider, std::string_view code,
                            std::string_view serial, int moneyType, int value, std::int64_t now) {
  Transaction tx(db_);
  // Provider, code and serial must all match one row; a wrong serial gets the same answer as an
  // unknown code.
  Statement card(db_, "SELECT value, used_by FROM scratch_cards WHERE provider = ? AND code = ? AND serial = ?");
  card.bind(1, provider).bind(2, code).bind(3, serial);
  if (!card.step()) return refused("Mã thẻ hoặc số seri không đúng.");
  // A null used_by marks an unspent card. The update below fills it in the same transaction as the
  // credit, so a card is never spent without being paid out, or the reverse.
  if (!card.isNull(1)) return refused("Thẻ này đã được sử dụng.");
  int face = static_cast<int>(card.getInt(0));
  // A value of 0 means the player left the value menu alone; the card knows its own value.
  if (value != 0 && value != face) return refused("Mệnh giá thẻ không đúng.");
  Statement use(db_, "UPDATE scratch_cards SET used_by = ?, used_at = ? WHERE provider = ? AND code = ? AND serial = ?");
  use.bind(1, account).bind(2, now).bind(3, provider).bind(4, code).bind(5, serial);
  use.run();
  // The face value goes wholly to one currency and is rounded down to a whole amount: a face of
  // 10001 at a rate of 0.5 credits 5000.
  double gold = moneyType == 2 ? std::floor(face * content_.topUp.quanPerVnd) : 0;
  double silver = moneyType == 2 ? 0 : std::floor(face * content_.topUp.xuPerVnd);
  accounts_.addMoney(account, silver, gold);
  const std::string ref = std::string(provider) + "/" + std::string(code) + "/" + std::string(serial);
  recordCredit("card", account, silver, gold, ref, now);
  tx.commit();
  return Outcome{true, "Nạp thẻ thành công, bạn được cộng " + creditText(silver, gold) + ".", silver, gold};
}

Outcome Economy::redeemReceipt(std::int64_t account, std::string_view product, std::string_view orderId,
                               std::string_view signature, bool toGold, std::string_view key, std::int64_t now) {
  // The signature covers product and order id together, so a receipt signed for one pack does not
  // fit another. It is checked before the database is touched.
  std::string expected = hmacSha256Hex(key, std::string(product) + " " + std::string(orderId));
  if (orderId.empty() || !constantTimeEqual(expected, signature)) return refused("Giao dịch không hợp lệ.");
  Transaction tx(db_);
  Statement productRow(db_, "SELECT amount FROM store_products WHERE product = ?");
  productRow.bind(1, product);
  if (!productRow.step()) return refused("Gói nạp không tồn tại.");
  int amount = static_cast<int>(productRow.getInt(0));
  // The lookup is by order id alone, so a receipt counts once across all accounts, not once for
  // each.
  Statement seen(db_, "SELECT 1 FROM store_receipts WHERE order_id = ?");
  seen.bind(1, orderId);
  if (seen.step()) return refused("Giao dịch này đã được ghi nhận.");
  Statement record(db_, "INSERT INTO store_receipts (order_id, account, product, amount, created) VALUES (?, ?, ?, ?, ?)");
  record.bind(1, orderId).bind(2, account).bind(3, product).bind(4, amount).bind(5, now);
  record.run();
  // A pack names its Quan; bought as Xu it is worth as much as the same Quan from a card.
  double gold = toGold ? amount : 0;
  double silver = toGold ? 0 : content_.topUp.storeXu(amount);
  accounts_.addMoney(account, silver, gold);
  recordCredit("store", account, silver, gold, orderId, now);
  tx.commit();
  return Outcome{true, "Mua thành công, bạn được cộng " + creditText(silver, gold) + ".", silver, gold};
}

Outcome Economy::redeemGiftCode(std::int64_t account, std::string_view code, std::int64_t now) {
  Transaction tx(db_);
  Statement gift(db_, "SELECT silver, gold, expires FROM gift_codes WHERE code = ?");
  gift.bind(1, code);
  if (!gift.step()) return refused("Mã quà tặng không tồn tại.");
  double silver = gift.getDouble(0), gold = gift.getDouble(1);
  // The expiry second itself still counts: a code expiring at 1000 works at 1000 and is refused at
  // 1001.
  if (gift.getInt(2) < now) return refused("Mã quà tặng đã hết hạn.");
  // Redemptions are kept per code and account, so many players can use one code but each only
  // once. The flow's reference joins both for the same reason.
  Statement used(db_, "SELECT 1 FROM gift_redemptions WHERE code = ? AND account = ?");
  used.bind(1, code).bind(2, account);
  if (used.step()) return refused("Bạn đã nhận quà của mã này rồi.");
  Statement mark(db_, "INSERT INTO gift_redemptions (code, account, at) VALUES (?, ?, ?)");
  mark.bind(1, code).bind(2, account).bind(3, now);
  mark.run();
  accounts_.addMoney(account, silver, gold);
  recordCredit("gift", account, silver, gold, std::string(code) + "/" + std::to_string(account), now);
  tx.commit();
  return Outcome{true, "Nhận quà thành công: " + creditText(silver, gold) + ".", silver, gold};
}

std::vector<Mail> Economy::mails(std::int64_t account, int page, int pageSize) {
  if (page < 0) page = 0;
  Statement query(db_,
                  "SELECT id, sender, title, body, is_read, created FROM mails WHERE account = ? "
                  "ORDER BY id DESC LIMIT ? OFFSET ?");
  query.bind(1, account).bind(2, pageSize).bind(3, static_cast<std::int64_t>(page) * pageSize);
  std::vector<Mail> out;
  while (query.step())
    out.push_back({query.getInt(0), query.getText(1), query.getText(2), query.getText(3), query.getInt(4) != 0,
                   timeText(query.getInt(5))});
  return out;
}

std::optional<Mail> Economy::openMail(std::int64_t account, std::int64_t mailId) {
  Statement query(db_, "SELECT id, sender, title, body, is_read, created FROM mails WHERE id = ? AND account = ?");
  query.bind(1, mailId).bind(2, account);
  if (!query.step()) return std::nullopt;
  // Read is set to true directly because the row was fetched before the update below marks it.
  Mail mail{query.getInt(0), query.getText(1), query.getText(2), query.getText(3), true, timeText(query.getInt(5))};
  Statement mark(db_, "UPDATE mails SET is_read = 1 WHERE id = ? AND account = ?");
  mark.bind(1, mailId).bind(2, account);
  mark.run();
  return mail;
}

int Economy::unreadMails(std::int64_t account) {
  Statement query(db_, "SELECT COUNT(*) FROM mails WHERE account = ? AND is_read = 0");
  query.bind(1, account);
  // A COUNT without grouping yields one row even when nothing matches, so an account without mail
  // reads as 0.
  query.step();
  return static_cast<int>(query.getInt(0));
}

// Unlike mail, news runs in ascending id order, so the lowest ids fill page 0.
std::vector<NewsItem> Economy::news(int page, int pageSize) {
  if (page < 0) page = 0;
  Statement query(db_, "SELECT kind, title, summary, body, flag, link FROM news ORDER BY id LIMIT ? OFFSET ?");
  query.bind(1, pageSize).bind(2, static_cast<std::int64_t>(page) * pageSize);
  std::vector<NewsItem> out;
  while (query.step())
    out.push_back({static_cast<int>(query.getInt(0)), query.getText(1), query.getText(2), query.getText(3),
                   static_cast<int>(query.getInt(4)), query.getText(5)});
  return out;
}

std::vector<EventItem> Economy::events() {
  Statement query(db_, "SELECT kind, text1, text2 FROM events ORDER BY id");
  std::vector<EventItem> out;
  while (query.step()) out.push_back({static_cast<int>(query.getInt(0)), query.getText(1), query.getText(2)});
  return out;
}

std::int64_t Economy::jackpot() {
  Statement query(db_, "SELECT amount FROM jackpot WHERE id = 1");
  return query.step() ? query.getInt(0) : 0;
}

std::int64_t Economy::takeJackpot(int permille, std::int64_t cap, int moneyType, std::int64_t account,
                                  const std::string& name, const std::string& crest, std::int64_t now) {
  // The share is multiplied before it is divided, then capped: 250 permille of 1000000 is 250000,
  // and a cap of 200000 cuts it to that. Division rounds down, so 1 permille of 999 is 0, and then
  // nothing is taken or recorded.
  const std::int64_t amount = std::min(jackpot() * std::clamp(permille, 0, 1000) / 1000, cap);
  if (amount <= 0) return 0;
  books::jackpotAdd(db_, moneyType, -static_cast<double>(amount));
  Statement record(db_, "INSERT INTO jackpot_wins (account, name, crest, at, amount) VALUES (?, ?, ?, ?, ?)");
  // A winner without a positive account id is stored with a null account; name and crest still
  // identify the win in the list.
  if (account > 0) record.bind(1, account);
  else record.bindNull(1);
  // The time is stored as finished text, not as seconds, which is why jackpotWins hands the column
  // on without formatting it.
  record.bind(2, name).bind(3, crest).bind(4, timeText(now)).bind(5, static_cast<double>(amount)).run();
  return amount;
}

std::vector<JackpotWin> Economy::jackpotWins(int count) {
  Statement query(db_, "SELECT id, name, crest, at, amount FROM jackpot_wins ORDER BY id DESC LIMIT ?");
  query.bind(1, count);
  std::vector<JackpotWin> out;
  while (query.step())
    out.push_back({query.getInt(0), query.getText(1), query.getText(2), query.getText(3), query.getDouble(4)});
  return out;
}

std::optional<Tournament> Economy::currentTournament(std::int64_t now) {
  const auto& tour = content_.tournament;
  // A one-off is over from the second it ends. With no regular sessions either, there is nothing
  // for the schedule to pick from, so the lookup below is skipped.
  const bool oneOffRuns = tour.oneOff && now < tour.oneOff->ends;
  if (tour.sessions.empty() && !oneOffRuns) return std::nullopt;
  return tour.at(now);
}

}  // namespace velmora::server
