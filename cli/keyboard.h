// The keys a user presses, for the runs that ask before they act: only a
// run started from Explorer, in a console of its own, ever reads one.
#pragma once

namespace tessivar {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Waits for a key press that carries a character (a modifier pressed
  // alone is none) and gives it; -1 when there is nothing to read.
  virtual int readKey() = 0;
};

// The console's keyboard.
class ConsoleKeyboard final : public Keyboard {
 public:
  int readKey() override;
};

// The line the window waits on before it closes.
extern const char kPressAnyKey[];

}  // namespace tessivar
