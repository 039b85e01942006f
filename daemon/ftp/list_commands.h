#pragma once
// LIST's and NLST's argument as clients send it.

#include <string>

namespace ftp {

// The path of a LIST or NLST argument: leading words that begin with '-' are ls options that
// clients send out of habit ("LIST -la", "LIST -a docs"), and are dropped; the rest, blanks
// inside it kept, is the path, empty for the current directory. A name that begins with '-'
// is still reached through a path that does not ("./-x").
std::string ListPathArgument(const std::string& argument);

}  // namespace ftp
