#pragma once
// Puts this folder's back ends and the scene where the effect stage finds them (and takes them
// away again at exit).
namespace render_install {

void installBackEnds();
void removeBackEnds();

} // namespace render_install
