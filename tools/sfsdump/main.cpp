// velmora-sfsdump: shows SFS2X objects and packet captures as JSON, and writes them back.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tools/sfsdump/Dump.h"
#include "tools/sfsdump/SFSJson.h"

namespace {

// Stream-buffer iterators take every character as it is, whitespace included, which formatted
// reading would skip.
std::string ReadAll(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The error_code overload reports failure as false where the other would throw, so JSON text or
// hex digits can be tested as a path.
bool IsFile(const std::string& arg) {
  std::error_code ec;
  return std::filesystem::is_regular_file(arg, ec);
}

// A file name, a literal on the command line, or stdin ("-" or nothing).
std::string Input(const std::string& arg) {
  if (arg.empty() || arg == "-") return ReadAll(std::cin);
  // An existing file wins over a literal reading: if a file called 00ff exists, its contents are
  // used.
  if (IsFile(arg)) {
    std::ifstream file(arg, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + arg);
    return ReadAll(file);
  }
  return arg;
}

// Bytes to decode: a file or stdin holds hex text or raw bytes; a literal must be hex.
std::vector<std::uint8_t> DecodeInput(const std::string& arg) {
  namespace json = velmora::sfs2x::json;
  // Only file and stdin contents go to BytesFromInput; a literal goes straight to FromHex, so a
  // mistyped file name such as dump.bin fails at its "u" and gets the message below.
  if (arg.empty() || arg == "-" || IsFile(arg)) return json::BytesFromInput(Input(arg));
  try {
    return json::FromHex(arg);
  } catch (const std::exception& e) {
    throw std::runtime_error("'" + arg + "' is not a file, nor bytes in hex: " + e.what());
  }
}

}  // namespace

int main(int argc, char** argv) {
  namespace json = velmora::sfs2x::json;
  CLI::App app{"Show SFS2X objects and packet streams as JSON, and encode that JSON back to bytes"};
  // Set before the subcommands are added, because CLI11 copies these defaults into each one on
  // creation.
  app.option_defaults()->always_capture_default();
  // Exactly one subcommand must be given, so the else branch below can only mean encode.
  app.require_subcommand(1);

  std::string decodeInput;
  bool compact = false;
  auto* decode = app.add_subcommand("decode", "bytes (hex or a binary file) to JSON");
  decode->add_option("input", decodeInput, "hex digits, a file, or - for stdin (the default)");
  decode->add_flag("--compact", compact, "one line of JSON");

  std::string encodeInput, outFile;
  auto* encode = app.add_subcommand("encode", "JSON to bytes, printed as hex");
  encode->add_option("input", encodeInput, "JSON text, a file, or - for stdin (the default)");
  encode->add_option("-o,--out", outFile, "write the raw bytes to this file instead");

  // On a parse error or a help request this macro returns from main with CLI11's exit code.
  CLI11_PARSE(app, argc, argv);
  try {
    if (decode->parsed()) {
      std::cout << json::DumpDecode(DecodeInput(decodeInput), !compact) << "\n";
    } else {
      const auto bytes = json::DumpEncode(Input(encodeInput));
      if (outFile.empty()) {
        std::cout << json::ToHex(bytes) << "\n";
      } else {
        std::ofstream out(outFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A file that failed to open leaves the stream in a failed state and makes write do
        // nothing, so this one test covers that case too.
        if (!out) throw std::runtime_error("cannot write " + outFile);
      }
    }
  } catch (const std::exception& e) {
    // Errors go to stderr, which keeps stdout for the JSON or hex when output is piped.
    std::cerr << "velmora-sfsdump: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
