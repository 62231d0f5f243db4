/*
 * Value types for the users and rooms of a server session. A User is fixed once constructed, while
 * a Room gets its identity from the constructor and the rest through setters. Both are shared as
 * pointers to const, so a holder can keep one but not alter it, and newer values arrive as a new
 * object.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace velmora::sfs2x {

// A user as the server describes it in a user array.
class User {
 public:
  User(std::int32_t id, std::string name, std::int16_t privilegeId = 0, std::int16_t playerId = 0,
       bool isItMe = false)
      : id_(id), name_(std::move(name)), privilegeId_(privilegeId), playerId_(playerId),
        isItMe_(isItMe) {}

  std::int32_t Id() const { return id_; }
  const std::string& Name() const { return name_; }
  std::int16_t PrivilegeId() const { return privilegeId_; }
  std::int16_t PlayerId() const { return playerId_; }
  bool IsItMe() const { return isItMe_; }
  // A negative player id marks a spectator; the default 0 counts as a player.
  bool IsSpectator() const { return playerId_ < 0; }

 private:
  std::int32_t id_;
  std::string name_;
  std::int16_t privilegeId_;
  std::int16_t playerId_;
  bool isItMe_;
};

// A room as the server describes it in a room array. Counts are a snapshot taken when the
// event that carries the room was built.
class Room {
 public:
  // Flags start false and counts start at 0 until the setters fill them in.
  Room(std::int32_t id, std::string name, std::string groupId = "default", bool isGame = false)
      : id_(id), name_(std::move(name)), groupId_(std::move(groupId)), isGame_(isGame) {}

  std::int32_t Id() const { return id_; }
  const std::string& Name() const { return name_; }
  const std::string& GroupId() const { return groupId_; }
  bool IsGame() const { return isGame_; }
  bool IsHidden() const { return isHidden_; }
  bool IsPasswordProtected() const { return isPasswordProtected_; }
  bool IsJoined() const { return isJoined_; }
  std::int16_t UserCount() const { return userCount_; }
  std::int16_t MaxUsers() const { return maxUsers_; }
  std::int16_t SpectatorCount() const { return spectatorCount_; }
  std::int16_t MaxSpectators() const { return maxSpectators_; }

  void SetHidden(bool value) { isHidden_ = value; }
  void SetPasswordProtected(bool value) { isPasswordProtected_ = value; }
  // The client sets this itself on joining and leaving; it is not among the values read from a
  // room array.
  void SetJoined(bool value) { isJoined_ = value; }
  void SetUserCount(std::int16_t value) { userCount_ = value; }
  void SetMaxUsers(std::int16_t value) { maxUsers_ = value; }
  void SetSpectatorCount(std::int16_t value) { spectatorCount_ = value; }
  void SetMaxSpectators(std::int16_t value) { maxSpectators_ = value; }

 private:
  std::int32_t id_;
  std::string name_;
  std::string groupId_;
  bool isGame_;
  bool isHidden_ = false;
  bool isPasswordProtected_ = false;
  bool isJoined_ = false;
  std::int16_t userCount_ = 0;
  std::int16_t maxUsers_ = 0;
  // Stays 0 for a room that is not a game when it is read from a room array.
  std::int16_t spectatorCount_ = 0;
  std::int16_t maxSpectators_ = 0;
};

using UserPtr = std::shared_ptr<const User>;
using RoomPtr = std::shared_ptr<const Room>;

}  // namespace velmora::sfs2x
