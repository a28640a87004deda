// Event types shared by the components: a notification with its sender, an
// error report, and the base class of every object that can be a sender.
//
// An event is a std::function that may be empty; an empty event is skipped.
// Handlers compare Sender with the objects they own (a TObject* compares
// with a pointer to any class derived from it).
//
// Thread: the types have no state of their own; events run on the main
// thread.
#pragma once

#include <functional>
#include <string>

#include "toolkit/ErrorTypes.h"

namespace kestrava {

// Base of the objects that appear as Sender in events.
class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TOnError =
    std::function<void(TObject* Sender, TErrorType ErrorType, const std::string& ErrorMsg)>;

}  // namespace kestrava
