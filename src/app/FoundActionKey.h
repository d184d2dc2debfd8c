#pragma once
// The event a found action belongs to, as the corrective-measure search shows it and the alarm panel records a
// corrected measure for it: the same key a live event of that moment carried.

#include "analytics/records/VAREventMessage.h"

struct ACTION_HISTORY_RESULT;
class IQelMetaStorage;

// The action's analytics database names its configuration store by the store's identifier, as live events name
// it (the storage is asked; without one, the program's analytics storage is; the bare store key when neither
// knows the store); then the analytics device, the detection time (also as the time the key was made) and the
// duplicate number, the part of the action's sync point below the milliseconds.
_EVENT_KEY FoundActionEventKey(const ACTION_HISTORY_RESULT& action, IQelMetaStorage* storage);
