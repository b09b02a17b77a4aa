// Whether a movie runs scripts of its own. Steps that change what a script can
// read back (a text field's size, a font's metrics) hold back in such movies.
#pragma once

namespace kv {

class CTagsItem;

// Action tags, ABC code, clip actions and button actions, in the main
// timeline or any sprite.
bool MovieHasScripts(const CTagsItem& movieTags);

}  // namespace kv
