// Included where a file is done with Xlib's macros (after its Xlib headers, or at its end when
// its own code uses them): Xlib defines None, Bool, Status, True, False, Always and more as
// macros, which rewrite the enumerators and constants of that name in the files a unity batch
// compiles after it in the same unit. No include guard: each inclusion ends them again.
#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Always
