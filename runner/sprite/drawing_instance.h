// The drawing instance: the instance on whose behalf a sprite is being drawn
// (its draw event, its default drawing, draw_self, or a draw_sprite_ext of
// its own sprite); none otherwise. Skeleton drawing reads it. Main thread.
#pragma once

struct CInstance;

extern CInstance* g_DrawingInstance;

// Sets the drawing instance for one draw and puts the previous one back.
class DrawingInstanceScope {
public:
    explicit DrawingInstanceScope(CInstance* instance) : saved_(g_DrawingInstance) { g_DrawingInstance = instance; }
    ~DrawingInstanceScope() { g_DrawingInstance = saved_; }
    DrawingInstanceScope(const DrawingInstanceScope&) = delete;
    DrawingInstanceScope& operator=(const DrawingInstanceScope&) = delete;

private:
    CInstance* saved_;
};
