#pragma once

#include <QString>

#include <functional>

namespace kelvo {

class Container;

// The part of the program's end that lets go of what it made, on the main
// thread once the event loop is over and the delegate is gone, while the
// application object, its screens and the session bus are still there:
// the main queue closes (what its blocks would do is for a program that
// goes on, and one of them would make a released service anew), every
// service goes with the queues and workers it ends, and then what the
// teardown left for the loop's next turn is delivered, since no loop comes
// round again (a window's controller deleted once the event that closed it
// is over; deferred deletions asked for after the loop ended go only when
// asked for by name). `waitingFor` is told each step before it begins.
void releaseProgram(Container& container, const std::function<void(const QString& what)>& waitingFor);

}  // namespace kelvo
