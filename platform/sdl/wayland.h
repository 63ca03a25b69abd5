// The Wayland connection: a check made before SDL starts on a Wayland
// display, and the connection SDL made, watched for the compositor going.
#pragma once

#include <sys/un.h>

#include <SDL.h>

// Whether SDL is about to start on a Wayland compositor that offers no
// seat, on which SDL 2.26 crashes. Where it offers one, the connection
// that asked stays open until WaylandEndProbe: the compositor's end shows
// on its descriptor (WaylandProbeFd) while SDL starts, before SDL's own
// connection is known. SDL 2.26 crashes starting on a compositor that goes
// before it has announced its seat.
bool WaylandHasNoSeat();
int WaylandProbeFd();  // -1 when there is none
void WaylandEndProbe();

// Remembers SDL's Wayland connection of this window (after SDL_CreateWindow);
// nothing off Wayland.
void WaylandAttach(SDL_Window* window);
void WaylandDetach();
// The connection's descriptor (after WaylandAttach); -1 off Wayland.
int WaylandConnectionFd();
// Waits until the compositor has handled what was sent before, and hands
// SDL what it answered (SDL's answers to that sent at once); nothing off
// Wayland.
void WaylandRoundTrip();
// Sends what SDL has asked of the compositor and not sent yet (SDL sends at
// its next event pump); nothing off Wayland.
void WaylandFlush();

// When the connection is broken (the compositor has gone), ends the process
// at once with the kit's line: status 1 once the program runs, as on X11;
// 255 during InitKit, whose start failed. Returns when it is not. Safe from
// another thread.
void WaylandEndIfLost();

// Whether SDL was to start on Wayland and the compositor's socket is still
// there with no one listening (the compositor has died, before SDL or the
// kit's seat check could connect, or while they did): the errno that says
// so (ECONNREFUSED), else 0. Asked only once a start-up step has failed.
int WaylandSocketAbandoned();
// The same, in two steps for a signal handler: the socket's address, found
// beforehand (false where SDL will not use Wayland or it cannot be named),
// and whether it refuses a connection now.
bool WaylandSocketAddress(sockaddr_un* address);
bool WaylandSocketRefuses(const sockaddr_un& address);
