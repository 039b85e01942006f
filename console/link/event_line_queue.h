#pragma once
// Event lines waiting to be shown. The window shows them in batches, one batch per turn of its
// event loop, so that the administrator's input is served between batches however many lines
// the daemon sends; and it reads nothing more from the daemon while ReadStopLines wait, so that
// a flood is held back in the connection instead of growing the console.
#include <QString>
#include <cstddef>
#include <deque>
#include <vector>

class EventLineQueue {
public:
  static constexpr std::size_t BatchLines = 256;
  static constexpr std::size_t ReadStopLines = 4096;

  void Push(QString line) { Lines.push_back(std::move(line)); }
  bool Full() const { return Lines.size() >= ReadStopLines; }
  bool Empty() const { return Lines.empty(); }
  void Clear() { Lines.clear(); }
  // The oldest lines, at most count of them.
  std::vector<QString> Take(std::size_t count) {
    std::vector<QString> taken;
    while (taken.size() < count && !Lines.empty()) {
      taken.push_back(std::move(Lines.front()));
      Lines.pop_front();
    }
    return taken;
  }

private:
  std::deque<QString> Lines;
};
