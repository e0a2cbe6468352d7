// What the core needs of the rooms area: the runtime room record and the
// current room. The collector roots its script instances only while a room
// is current. The rooms area completes the record.
#pragma once

// The runtime room record.
struct CRoom {};

// The room being run; null before the first room. Main thread.
extern CRoom* Room_Current;
