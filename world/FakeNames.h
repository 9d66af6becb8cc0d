#pragma once
// The built-in name text the leaderboard and the bots draw their names from: one string of names
// separated by backquotes (code 96). The controller splits it once, during construction.
namespace zozi {

extern const char* const kFakeNameText;

}  // namespace zozi
