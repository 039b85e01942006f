#pragma once
// LIST and NLST, and their argument as clients send it.

#include <string>

#include "runtime/session.h"

namespace ftp {

// The path of a LIST or NLST argument: leading words that begin with '-' are ls options that
// clients send out of habit ("LIST -la", "LIST -a docs"), and are dropped; the rest, blanks
// inside it kept, is the path, empty for the current directory. A name that begins with '-'
// is still reached through a path that does not ("./-x").
std::string ListPathArgument(const std::string& argument);

// What LIST's argument names, found and allowed.
struct ListTarget {
  std::string Real;
  bool IsDirectory = false;
};

// Resolves a LIST argument (options dropped) and asks for the List right on the directory, or
// on the one that holds the file; false when refused, after the 550 reply. STAT with a path
// lists through it as well.
bool FindListTarget(runtime::Session& s, const std::string& argument, ListTarget& target);

// The handler of both; the command table has applied their gates before it runs. The listing
// thread answers and sends.
void CmdLIST(runtime::Session& s, const std::string& argument, bool namesOnly);

}  // namespace ftp
