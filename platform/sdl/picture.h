// Pictures: LoadPicture and DrawPicture of kit.h, over libspng and the
// textures of texture.h.
#pragma once

// EndKit: every picture's textures released, the handle table emptied.
void PicturesEnd();
