// Whether the colours a movie paints its shapes with are fixed: cutting what a
// shape's upper layers cover is only invisible while those layers stay opaque,
// and a placement with partial alpha or a blend mode paints a shape's fills one
// over the other with what is under them showing through.
#pragma once

namespace kv {

class CSWFTable;
class CTagsItem;

// False when some placement carries an alpha colour transform, a blend mode or
// clip actions, when the movie has buttons (their records carry colour
// transforms and actions), or when a script could change a clip's colour: any
// script besides the timeline controls (play, stop, go to, get URL, ...).
bool ShapeColorsFixed(const CTagsItem& movieTags);
bool ShapeColorsFixed(const CSWFTable& table);

}  // namespace kv
