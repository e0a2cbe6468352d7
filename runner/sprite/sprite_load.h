// Sprites made while the game runs: from image files of the save area or
// the program folder, from "data:" texts and from addresses fetched over
// HTTP (sprite_add, sprite_replace), and asynchronously (sprite_add_ext),
// whose reads and decodes run as jobs while the texture load manager
// applies the result on the main thread. Main thread unless stated.
#pragma once

#include <cstdint>

struct AsyncImageLoad;
struct HTTP_REQ_CONTEXT;

// What a load from an image takes.
struct SpriteLoadParams {
    int32_t imageCount = 1;       // frames side by side in the image
    bool precise = false;         // collision kind 1 (precise) when set, else 0
    bool removeBackground = false;
    bool smooth = false;
    bool unusedFlag = false;      // carried with HTTP requests, never read
    int32_t originX = 0;
    int32_t originY = 0;
};

// The record of an HTTP sprite request (sprite_add and sprite_replace of an
// address, and extensions); flags bit 0 precise, 1 remove background,
// 2 smooth, 3 the unused flag.
struct SpriteHttpRequest {
    int32_t sprite = -1;
    int32_t imageCount = 1;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t flags = 0;
};

// sprite_add: a new slot loaded from a file, a "data:" text or an address;
// its index, or -1 (the slot given back) when the load failed. An address
// answers the index at once and fills the sprite when the answer arrives.
int32_t Sprite_AddFromFile(const char* name, const SpriteLoadParams& params);
// sprite_add_ext: a new slot whose image is read and decoded in the
// background; its index, or -1 with an image-loaded event (status -3 for a
// file not found, -4 for a load that could not start).
int32_t Sprite_AddAsync(const char* name, int32_t imageCount, int32_t originX, int32_t originY, bool prefetch);
// sprite_replace: loads into an existing index (an empty slot gets a new
// sprite); true when replaced now, false when it failed or (an address) will
// be filled later.
bool Sprite_Replace(int32_t index, const char* name, const SpriteLoadParams& params);
// A new, cleared sprite named name, or "__newsprite<index>" for null, in a
// new slot whose name is in the name map at once; its index.
int32_t Sprite_CreateEmpty(const char* name);

// The completion of an HTTP sprite request (user: its SpriteHttpRequest):
// builds the image-loaded event map, loads the answer into the sprite when
// it is a 200 with data, and answers event 60.
int32_t Sprite_OnHttpLoaded(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap);
// Frees a context's SpriteHttpRequest (the request's cleanup).
void Sprite_FreeHttpRequest(HTTP_REQ_CONTEXT* context);
// A new empty sprite (its index through sprite) and a request record for
// it with the origin, frame count and flags, for a request whose completion
// and clean-up are the two above (which free it).
SpriteHttpRequest* Sprite_NewDownloadRequest(int32_t* sprite, int32_t originX, int32_t originY, int32_t imageCount,
                                             int32_t flags);

// Applies a decoded asynchronous load to its sprite (the texture load
// manager's hook, state 6); false when the sprite could not take it.
bool Sprite_ApplyAsyncLoad(AsyncImageLoad* load);

// Marks the current room's instances using the sprite for a box refresh.
void Sprite_InvalidateRoomBBoxes(int32_t index);
