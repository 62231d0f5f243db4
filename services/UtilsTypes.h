#pragma once
// Small records kept by Utils.

#include <cstdint>
#include <string>

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// One rank title of the player-level ladder.
struct AppellationData {
    int32_t level = 0;  // lowest level that earns the title
    std::string name;
    Rgb color;
    bool operator==(const AppellationData&) const = default;
};

// A store product as the host's store describes it.
struct ProductData {
    double price = 0;
    std::string productId;
    std::string title;
    std::string currency;
    bool operator==(const ProductData&) const = default;
};

// Every screen carries one of these as its tag.
enum class SceneTag : int32_t { Login = 0, Main = 1, Lobby = 2, Game = 3 };
