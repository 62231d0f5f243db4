// Requests build the exact packets the official client was captured sending.

#include <gtest/gtest.h>

#include <functional>

#include "platform/sfs2x/Requests.h"
#include "sfs2x/Vectors.h"

namespace velmora::sfs2x {
namespace {

// Builds each kind of request, encodes it and compares the bytes with a captured packet, then
// checks that incomplete requests are refused. A case pairs a vector's name with a factory, so the
// request is made inside the loop, where a failure is reported with that name. Room and context
// stand in for a session.
TEST(Requests, MatchCapturedPackets) {
  auto loginParams = SFSObject::NewInstance();
  loginParams->PutUtfString("device", "test-rig");
  loginParams->PutInt("ver", 7);
  auto seat = SFSObject::NewInstance();
  seat->PutInt("seat", 2);
  seat->PutUtfString("note", "sẵn sàng");
  auto zone = SFSObject::NewInstance();
  zone->PutUtfString("q", "no room");
  auto room = std::make_shared<const Room>(5, "Bàn 1");

  struct Case {
    const char* vector;
    std::function<std::unique_ptr<IRequest>()> make;
  };
  const Case cases[] = {
      {"ws_c2s_login_with_password_and_params",
       [&] { return std::make_unique<LoginRequest>("an_nguyen", "secret", "CardZone", loginParams); }},
      {"ws_c2s_login_empty_password", [] { return std::make_unique<LoginRequest>("guest_nopw", "", "CardZone"); }},
      {"ws_c2s_join_room_by_name", [] { return std::make_unique<JoinRoomRequest>("Bàn 1"); }},
      {"ws_c2s_extension_request_room", [&] { return std::make_unique<ExtensionRequest>("ready", seat, room); }},
      {"ws_c2s_extension_request_zone", [&] { return std::make_unique<ExtensionRequest>("zoneCmd", zone); }},
      {"ws_c2s_public_message",
       [] { return std::make_unique<PublicMessageRequest>("Xin chào mọi người", SFSObject::NewInstance()); }},
      {"ws_c2s_logout", [] { return std::make_unique<LogoutRequest>(); }},
  };
  // The 5 is the id of the room above. The public message names no room itself, so the context has
  // to supply it.
  const RequestContext context{testing::kTokenForVectors, 3, 5};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vector);
    const auto packet = EncodePacket(c.make()->Build(context), PacketSettings{});
    // The whole packet is compared, so a single differing byte fails the case.
    EXPECT_EQ(json::ToHex(packet), testing::Vector(c.vector)["hex"].GetString());
  }
}

TEST(Requests, RefuseWhatCannotBeSent) {
  // The -1 means no room is joined, which is what stops the public message. The other two are
  // refused for an empty command and an empty zone.
  const RequestContext noRoom{"tk", 3, -1};
  EXPECT_THROW(PublicMessageRequest("hi").Build(noRoom), std::invalid_argument);
  EXPECT_THROW(ExtensionRequest("").Build(noRoom), std::invalid_argument);
  EXPECT_THROW(LoginRequest("u", "p", "").Build(noRoom), std::invalid_argument);
}

}  // namespace
}  // namespace velmora::sfs2x
