/*
 * Passes raw bytes to the client's text parsers and to its extension-response dispatcher, and
 * calls std::terminate when a result contradicts itself, so a broken rule shows up as a crash. The
 * parser entries keep nothing between calls here. FuzzResponse shares one Dispatcher for the whole
 * process, so what one response leaves in the hub or the session state is still there for the
 * next.
 */
#include "fuzz/ClientFuzzEntries.h"

#include <exception>
#include <memory>
#include <string_view>

#include "net/DynamicConfig.h"
#include "net/EventHandler.h"
#include "net/LinkState.h"
#include "net/MatchRecord.h"
#include "net/SFSResponse.h"
#include "platform/engine/Plist.h"
#include "platform/sfs2x/codec/SFSObject.h"
#include "screens/GameConfig.h"

namespace velmora::fuzz {

namespace {

std::string_view text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The dispatcher with a hub and a session state of its own, made once for the whole run.
struct Dispatcher {
    EventHandler hub;
    MemoryLinkState state;
    SFSResponse response;
    std::vector<std::string> commands;

    // The installed pointer is to a member, so a Dispatcher must stay at one address; the static
    // in dispatcher() sees to that.
    Dispatcher() {
        LinkState::install(&state);
        for (const auto& entry : response.handlers()) commands.push_back(entry.first);
    }
};

Dispatcher& dispatcher() {
    static Dispatcher d;
    return d;
}

}  // namespace

int FuzzRemoteConfig(const std::uint8_t* data, std::size_t size) {
    if (const auto config = GameConfig::parse(text(data, size), "1.0.12"))
        if (!config->isLoaded() && !config->phone.empty()) std::terminate();
    return 0;
}

int FuzzDynamicConfig(const std::uint8_t* data, std::size_t size) {
    const DynamicConfig c = DynamicConfig::parse(text(data, size), "http://log/");
    // The three advertisement lists are filled together, and a log address always stands.
    if (c.adsUrls.size() != c.adsImages.size() || c.adsUrls.size() != c.adsUrlsIOS.size() || c.clientLogUrl.empty())
        std::terminate();
    return 0;
}

int FuzzMatchRecord(const std::uint8_t* data, std::size_t size) {
    std::string why;
    const auto record = MatchRecord::parse(text(data, size), &why);
    if (!record) {
        if (why.empty()) std::terminate();  // a refusal always says why
        return 0;
    }
    // The bound is inclusive: a record with 3 moves is asked for frames 0 to 3.
    for (std::size_t k = 0; k <= record->moves.size(); ++k)
        if (record->frameAt(k).seats.size() != record->players.size()) std::terminate();
    return 0;
}

int FuzzPlist(const std::uint8_t* data, std::size_t size) {
    const velmora::engine::PlistResult r = velmora::engine::readPlist(text(data, size));
    // A failed read must not hand back a half-filled dictionary.
    if (!r.ok() && !r.dictionary.empty()) std::terminate();
    return 0;
}

int FuzzResponse(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    Dispatcher& d = dispatcher();
    // The modulo needs a non-empty table; with 40 commands, byte 45 picks index 5.
    const std::string& command = d.commands[data[0] % d.commands.size()];
    velmora::sfs2x::SFSObjectPtr params;
    if (data[1] & 1) {
        try {
            params = velmora::sfs2x::SFSObject::NewFromBinaryData({data + 2, size - 2});
        } catch (const std::exception&) {
            return 0;  // not an object: the client API would have dropped the packet
        }
    } else {
        params = velmora::sfs2x::SFSObject::NewInstance();
        params->PutByteArray("d", std::vector<std::uint8_t>(data + 2, data + size));
    }
    // Called outside the try block, so an exception from a handler ends the run instead of passing
    // for a refused packet.
    d.response.onExtensionResponse(command, params);
    return 0;
}

}  // namespace velmora::fuzz
