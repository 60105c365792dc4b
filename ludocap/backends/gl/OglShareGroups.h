#pragma once
// The game's contexts that share their object names: a context made with a share context
// joins that context's group (and so, through it, every context sharing with that one).
// Textures, buffers, display lists and programs are one namespace across a group; framebuffer
// objects and vertex arrays stay with the context that made them.

// Called with each context the game makes and the context it shares with (null for none).
void noteContextMade(void* context, void* shareWith);
// Called as the game destroys a context, once what it shares has been handed on.
void noteContextGone(void* context);
// A living context other than context that shares its names: preferred when it is one of
// them, else any; null when context shares with none.
void* livingShareOf(void* context, void* preferred);
