// velmora-simulate: bot-only matches as fast as possible; exits 1 on a broken invariant.

#include <CLI/CLI.hpp>
#include <iostream>

#include "server/rules/Simulation.h"

int main(int argc, char** argv) {
  CLI::App app{"Plays bot-only Chắn matches and checks the rules engine's invariants"};
  // Makes the help text show 2000 and 1 as defaults. It has to precede add_option, because an
  // option takes these settings over when it is added.
  app.option_defaults()->always_capture_default();
  int matches = 2000;
  std::uint64_t seed = 1;
  app.add_option("--matches", matches, "number of matches")->check(CLI::PositiveNumber);
  app.add_option("--seed", seed, "seed of the shuffles and the bots");
  // On --help or a bad argument the macro returns from main itself.
  CLI11_PARSE(app, argc, argv);
  const auto report = velmora::server::rules::runSimulation(matches, seed);
  std::cout << velmora::server::rules::formatReport(report);
  return report.ok() ? 0 : 1;
}
