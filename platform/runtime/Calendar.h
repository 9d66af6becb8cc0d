#pragma once
// The calendar: the wall-clock date and the device's local days. The game's frame time comes from
// Clock (which may be monotonic or manual); anything stored as a date comes from here.
#include "platform/runtime/KeyValueStore.h"

namespace platform {

class Calendar {
  public:
    virtual ~Calendar() = default;
    virtual Date now() const = 0;
    // Local midnight at the start of the calendar day that `d` falls on, in the device's time zone.
    virtual Date startOfLocalDay(Date d) const = 0;
};

}  // namespace platform
