// Reads a window off the X display, finds its widest white box (an edit
// field) and measures the blank between the box's edges and the text in it:
// proof, in pixels, that a text shows whole. A text cut off at the right
// runs into the box's right margin, which is then no wider than its left
// one; a text that fits leaves more blank at its end than at its start.
//
// Usage: player_text_room_probe WINDOW_ID
// Exit 0 when the blank after the text is at least 3 pixels wider than the
// blank before it, 1 when not, 2 on bad usage, an unreadable window or no
// white box with text in it.
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <vector>

namespace {

bool white(QRgb pixel) { return qRed(pixel) >= 250 && qGreen(pixel) >= 250 && qBlue(pixel) >= 250; }

struct Run {
  int left = 0, right = 0;  // [left, right)
  int width() const { return right - left; }
};

Run LongestWhiteRun(const QImage& shot, int y) {
  Run best, now;
  for (int x = 0; x < shot.width(); ++x) {
    if (!white(shot.pixel(x, y))) {
      now = {x + 1, x + 1};
      continue;
    }
    now.right = x + 1;
    if (now.width() > best.width()) best = now;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 2) return 2;
  const QImage shot = app.primaryScreen()->grabWindow(args[1].toULongLong(nullptr, 0)).toImage();
  if (shot.isNull()) return 2;

  // The box: its blank rows above and below the text are stacks of at least
  // three rows whose white runs share their ends (a frame's light line is
  // thinner), at least 40 % of the window wide; the widest stack is the top
  // of the box, the last stack with the same ends its bottom.
  std::vector<Run> runs;
  for (int y = 0; y < shot.height(); ++y) runs.push_back(LongestWhiteRun(shot, y));
  const auto same = [](const Run& a, const Run& b) {
    return std::abs(a.left - b.left) <= 2 && std::abs(a.right - b.right) <= 2;
  };
  struct Stack {
    int top, bottom;
    Run run;
  };
  std::vector<Stack> stacks;
  for (int y = 0; y < shot.height();) {
    int end = y + 1;
    while (end < shot.height() && same(runs[end], runs[y])) ++end;
    if (end - y >= 3 && runs[y].width() * 10 >= shot.width() * 4) stacks.push_back({y, end - 1, runs[y]});
    y = end;
  }
  if (stacks.empty()) return 2;
  const Stack& widest = *std::max_element(stacks.begin(), stacks.end(),
                                          [](const Stack& a, const Stack& b) { return a.run.width() < b.run.width(); });
  // The text lies between the two stacks.
  const int top = widest.bottom + 1;
  int bottom = -1;
  Run box = widest.run;
  for (const Stack& stack : stacks)
    if (stack.top > top && same(stack.run, widest.run)) {
      bottom = stack.top - 1;
      box.left = std::max(box.left, stack.run.left);
      box.right = std::min(box.right, stack.run.right);
    }
  if (bottom < top || box.width() <= 0) return 2;

  int firstInk = box.right, lastInk = box.left - 1;
  for (int y = top; y <= bottom; ++y)
    for (int x = box.left; x < box.right; ++x)
      if (!white(shot.pixel(x, y))) {
        firstInk = std::min(firstInk, x);
        lastInk = std::max(lastInk, x);
      }
  if (lastInk < firstInk) return 2;
  const int before = firstInk - box.left;
  const int after = box.right - 1 - lastInk;
  std::printf("probe: box %d..%d x %d..%d, text %d..%d, blank before %d, after %d\n", box.left, box.right, top,
              bottom, firstInk, lastInk, before, after);
  return after >= before + 3 ? 0 : 1;
}
