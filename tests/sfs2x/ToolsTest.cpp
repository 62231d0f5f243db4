// velmora-sfsdump and velmora-sfscli, as people run them.

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include "platform/sfs2x/codec/CodecError.h"
#include "sfs2x/LoopbackServer.h"
#include "sfs2x/Vectors.h"
#include "tools/sfsdump/Dump.h"

namespace velmora::sfs2x {
namespace {

// status is the exit code, or -1 if the command could not be started or did not exit normally.
struct ShellRun {
  int status;
  std::string out;
};

// Runs the command through the shell, so pipes work and arguments need shell quoting. Only
// standard output is captured; a command whose error text matters has to add 2>&1.
ShellRun Shell(const std::string& command) {
  ShellRun run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.out.append(buffer, n);
  // pclose waits for the command and returns a wait status, not an exit code, hence the macros
  // below. For a pipeline the shell reports the last program's status.
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The build must define VELMORA_BINARY_DIR as a string literal, because it is joined to the path
// at compile time.
const std::string kDump = VELMORA_BINARY_DIR "/tools/sfsdump/velmora-sfsdump";
const std::string kCli = VELMORA_BINARY_DIR "/tools/sfscli/velmora-sfscli";

TEST(SfsDump, DecodeThenEncodeReproducesEveryVector) {
  for (const auto& v : testing::Vectors().GetArray()) {
    SCOPED_TRACE(v["name"].GetString());
    const auto bytes = testing::HexOf(v);
    const std::string text = json::DumpDecode(bytes);
    // Going through text must give back exactly the original bytes, so the dump may not lose
    // types, key order or packet framing.
    EXPECT_EQ(json::ToHex(json::DumpEncode(text)), v["hex"].GetString());
  }
  // A packet stream cut short is an error, not a partial dump.
  auto cut = testing::HexOf(testing::Vector("tcp_stream_three_s2c_packets"));
  // Without its final byte the last packet is incomplete, while those before it would still
  // decode.
  cut.pop_back();
  EXPECT_THROW(json::DumpDecode(cut), CodecError);
}

TEST(SfsDump, CommandLineRoundTrip) {
  const std::string hex = testing::Vector("ws_s2c_join_room_response")["hex"].GetString();
  // The status checked below is that of encode alone; a failing decode shows up through the output
  // comparison.
  const ShellRun decoded = Shell(kDump + " decode " + hex + " | " + kDump + " encode");
  EXPECT_EQ(decoded.status, 0);
  EXPECT_EQ(decoded.out, hex + "\n");
  // These are proper hex digits that still do not form a complete value, so the refusal has to
  // come from decoding.
  const ShellRun bad = Shell(kDump + " decode 12ff 2>&1");
  EXPECT_NE(bad.status, 0);
  EXPECT_NE(bad.out.find("velmora-sfsdump:"), std::string::npos);
  // A literal that is not hex says so, instead of being decoded as raw bytes.
  const ShellRun notHex = Shell(kDump + " decode zz12 2>&1");
  EXPECT_NE(notHex.status, 0);
  EXPECT_NE(notHex.out.find("'zz12' is not a file, nor bytes in hex: not a hex digit: 'z'"), std::string::npos)
      << notHex.out;
}

TEST(SfsCli, LogsInSendsAndPrintsEventsAsJsonLines) {
  testing::LoopbackServer server;
  // The single quotes keep the JSON in one shell argument. ping is given without a body and must
  // still be sent as a command.
  const ShellRun run = Shell(kCli + " --host 127.0.0.1 --port " + std::to_string(server.Port()) +
                        " --zone CardZone --user an_nguyen --password secret"
                        " --send '711:{\"d\":{\"bytes\":\"0003616263\"},\"n\":5}' --send ping");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("{\"event\":\"CONNECTION\",\"params\":{\"success\":true}}\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("{\"event\":\"LOGIN\",\"params\":{\"zone\":\"CardZone\"}}\n"), std::string::npos);
  // The server echoes extension requests, so this line shows how the command-line JSON was typed:
  // bytes became a BYTE_ARRAY and 5 an INT.
  EXPECT_NE(run.out.find("{\"event\":\"EXTENSION_RESPONSE\",\"params\":{\"cmd\":\"711\",\"params\":"
                         "{\"type\":\"SFS_OBJECT\",\"value\":[{\"key\":\"d\",\"type\":\"BYTE_ARRAY\","
                         "\"value\":\"0003616263\"},{\"key\":\"n\",\"type\":\"INT\",\"value\":5}]}}}\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"cmd\":\"ping\""), std::string::npos);
  const auto sent = server.Received();
  // Handshake and login come first, then the two --send commands, which puts 711 at index 2. The
  // assertion stops the test before that index could be out of range.
  ASSERT_GE(sent.size(), 4u);
  // The hex digits must arrive as five raw bytes, with no extra length put in front.
  EXPECT_EQ(ByteArray(sent[2].params->GetSFSObject("p")->GetByteArray("d")).Bytes(), (std::vector<std::uint8_t>{0, 3, 'a', 'b', 'c'}));

  // --wait keeps listening: a push from the server after the last response still shows.
  testing::LoopbackServer pushing([](testing::LoopbackServer& s, const Message& m) {
    // Reply and push are posted from the same thread in this order, so the push reaches the client
    // after the normal response.
    s.Reply(m);
    if (m.controller == controller::kExtension) {
      Message push{controller::kExtension, action::kCallExtension};
      push.params->PutUtfString("c", "later");
      push.params->PutSFSObject("p", SFSObject::NewInstance());
      s.Send(push);
    }
  });
  const ShellRun waited = Shell(kCli + " --host 127.0.0.1 --port " + std::to_string(pushing.Port()) +
                                " --zone CardZone --send ready --wait 0.5");
  EXPECT_EQ(waited.status, 0) << waited.out;
  EXPECT_NE(waited.out.find("\"cmd\":\"later\""), std::string::npos) << waited.out;
}

TEST(SfsCli, FailsWithAClearMessage) {
  testing::LoopbackServer server;
  const std::string port = std::to_string(server.Port());
  struct Case {
    std::string args;
    std::string message;
  };
  // The first message is built from the server's refusal, error code 2 with the name as its
  // argument. The second comes from a body that is not valid JSON.
  const Case cases[] = {
      {"--zone CardZone --user baduser", "login refused: User name baduser is not recognized"},
      {"--zone CardZone --send '711:{bad'", "--send 711: bad JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ShellRun run = Shell(kCli + " --host 127.0.0.1 --port " + port + " " + c.args + " 2>&1");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
  }
  std::uint16_t closedPort;
  {
    // Borrows a free port number and gives it up when the block ends, so that nothing should be
    // listening there when the program tries to connect.
    testing::LoopbackServer gone;
    closedPort = gone.Port();
  }
  const ShellRun refused = Shell(kCli + " --host 127.0.0.1 --port " + std::to_string(closedPort) + " --zone Z 2>&1");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.out.find("cannot connect to 127.0.0.1:"), std::string::npos) << refused.out;
}

}  // namespace
}  // namespace velmora::sfs2x
