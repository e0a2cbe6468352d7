// The request threads of HTTP transfers, as the asynchronous dispatch sees
// them.
#pragma once

// Reaps the request threads that have ended and starts a waiting request.
// Called first in every dispatch pass, holding no lock. Main thread.
void HttpThread_Reap();
