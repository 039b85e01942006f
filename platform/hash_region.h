#pragma once
// A yescrypt check maps a working region of 16 MiB, fills it and unmaps it again. Every page of a
// fresh mapping is faulted in and zeroed by the kernel, which costs about as much as the hash
// itself (14 against 8 ms of CPU per check here). A checker process, which does nothing but
// checks, one at a time, keeps the last such region mapped and hands it to the next check.
//
// This works by standing in for mmap and munmap for the libraries of the process: a library
// (libcrypt) that maps a private anonymous read-write region of 1 to 64 MiB gets the kept one
// when its size matches, and its unmap of it keeps it. Everything else, and everything before
// KeepHashRegions(), goes to the C library unchanged. A sanitizer's runtime stands in for mmap
// itself and must see every mapping: built with one, regions are not kept.

namespace platform {

// False when built with a sanitizer: KeepHashRegions() then changes nothing.
bool CanKeepHashRegions();

// From now on in this process. The region then holds the state of the last check: a checker
// process is as private as the daemon that hands it the clear texts.
void KeepHashRegions();

// Unmaps the kept region if no check holds it; a later check maps a fresh one.
void ReleaseKeptHashRegion();

}  // namespace platform
