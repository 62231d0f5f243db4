#pragma once
// Where the game keeps the player's files: settings in the configuration folder, keys and the
// local server's data in the data folder, logs in the state folder (the XDG base directories).

#include <map>
#include <string>

struct UserFolders {
    std::string config;  // settings.xml
    std::string data;    // keys, the local server's data
    std::string state;   // logs

    // $XDG_CONFIG_HOME, $XDG_DATA_HOME and $XDG_STATE_HOME (each + "/velmora/"), with the
    // usual defaults under $HOME; relative values are ignored as the XDG rules say.
    static UserFolders fromEnvironment(const std::map<std::string, std::string>& env);
    static UserFolders fromEnvironment();
    // All three in one folder (--data).
    static UserFolders under(const std::string& dir);

    // Creates the folders and moves settings left in the data folder by older versions.
    bool prepare(std::string* error) const;
    // Built from parts: these are the player's files, not assets the generator makes.
    std::string settingsFile() const { return config + "settings" + std::string(".xml"); }
};
