/*
 * Turns the JSON text of a scene into a SceneDefinition, or into a LoadError that names the file
 * and the place at fault. One Parser reads one scene: the atlas first, since looks are checked
 * against its sprites, then the tree of objects with fragments spliced in, then controllers and
 * arrays, which refer to objects by name. The tree is flattened into one list in which a parent
 * stands before its children and is given by index. The first mistake throws a SceneError, so no
 * half-read scene gets out. Unknown keys are mistakes too, so a misspelt key does not pass
 * unnoticed.
 */
#include "engine/scene_file.h"

#include "engine/content_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace quorvane::engine {
namespace {

using nlohmann::json;

// Thrown inside the parser only; parseSceneFile turns it into a LoadError.
struct SceneError {
    // Complete as it stands: fail() has put the file in front, so parseSceneFile passes it on
    // unchanged.
    std::string message;
};

// Far above any scene file or fragment; a bound, so that no file can fill memory.
constexpr std::size_t kMaxContentFileBytes = std::size_t{16} << 20;

// Good for one parse: names_, sprites_, included_ and pendingArrays_ fill up along the way and are
// not cleared, and a failure leaves file_ and the depth counters as they were when it was thrown.
class Parser {
public:
    // Of the three paths, file_ alone changes later. folder_ stays the scene file's folder as the
    // caller wrote it, so an include inside a fragment is relative to it as well. root_ is that
    // folder with links followed, the border that includes and the atlas are checked against.
    explicit Parser(const std::filesystem::path& file)
        : file_(file.string()), folder_(file.parent_path()), root_(rootOf(file)) {}

    // The order of the steps matters: the atlas fills sprites_ before a look or picture asks for
    // it, and the objects fill names_ before controllers and arrays are checked against it. The
    // order of the keys in the file makes no difference.
    SceneDefinition parse(const json& root) {
        if (!root.is_object()) fail("the file is not a JSON object");
        checkKeys(root, {"scene", "size", "tallest", "narrowest", "touchMinimum", "background", "atlas", "controllers",
                         "arrays", "objects"},
                  "the scene");
        SceneDefinition scene;
        scene.name = requireString(root, "scene", "the scene");
        scene.size = readVec(root, "size", "the scene", Vec2{2000, 3560});
        // A canvas smaller than a unit would scale its texts past any pixel size.
        if (scene.size.x < 1 || scene.size.y < 1) fail("the scene's size must be at least 1 by 1");
        // Without "tallest" the canvas cannot grow. Scene::setScreen clamps the canvas height
        // between the size's height and this value and needs them in order, so a height of 3560
        // with a tallest of 3000 is refused.
        scene.tallest = scene.size.y;
        if (root.contains("tallest")) {
            scene.tallest = readNumber(root.at("tallest"), {std::string("the scene"), "tallest"});
            if (scene.tallest < scene.size.y) fail("\"tallest\" must not be less than the size's height");
        }
        if (root.contains("narrowest")) {
            scene.narrowest = readNumber(root.at("narrowest"), {std::string("the scene"), "narrowest"});
            // At 0 no screen counts as narrow, because a drawn width is not below 0.
            if (scene.narrowest < 0) fail("\"narrowest\" must not be negative");
        }
        if (root.contains("touchMinimum")) {
            scene.touchMinimum = readNumber(root.at("touchMinimum"), {std::string("the scene"), "touchMinimum"});
            if (scene.touchMinimum < 0) fail("\"touchMinimum\" must not be negative");
        }
        if (root.contains("background"))
            scene.background = readHexColour(root.at("background"), {std::string("the scene"), "background"});
        if (root.contains("atlas")) scene.atlas = readAtlas(root.at("atlas"));

        // Objects at the top have no parent, written as -1. A scene without this key is legal and
        // has no objects.
        if (root.contains("objects")) {
            const json& objects = root.at("objects");
            if (!objects.is_array()) fail("\"objects\" is not a list");
            for (const json& object : objects) readObject(object, -1, scene);
        }
        if (root.contains("controllers")) readControllers(root.at("controllers"), scene);
        if (root.contains("arrays")) readArrays(root.at("arrays"), scene);
        // Arrays of fragments are read once every object is known.
        const std::string sceneFile = file_;
        // file_ is switched so that a mistake is blamed on the fragment that holds the array.
        // readArrays adds nothing to pendingArrays_, so the references of this loop stay valid.
        for (const auto& [fragmentFile, arrays] : pendingArrays_) {
            file_ = fragmentFile;
            readArrays(arrays, scene);
        }
        file_ = sceneFile;
        return scene;
    }

private:
    // Reads file_ at the moment of failure, so file_ must name the file being read. As it does not
    // return, callers go on without an else, and readChoice may end on it without a value.
    [[noreturn]] void fail(const std::string& what) const { throw SceneError{file_ + ": " + what}; }

    // Where a value sits ("object x" and its key), put into words only when
    // the value is wrong: a big scene reads thousands of values that are right.
    struct Place {
        // A reference, not a copy: a Place made from a temporary text is good until the end of the
        // call it is passed to, and must not be stored.
        const std::string& where;
        const char* key = nullptr;
        Place(const std::string& context) : where(context) {}  // NOLINT: any context text is a place
        Place(const std::string& context, const char* name) : where(context), key(name) {}
        std::string str() const { return key ? where + ": \"" + key + "\"" : where; }
    };

    // Expects an object, which callers make sure of first. Case counts: "Name" is not "name".
    void checkKeys(const json& object, std::initializer_list<std::string_view> known,
                   const std::string& where) const {
        for (const auto& item : object.items()) {
            const std::string_view key = item.key();
            if (std::find(known.begin(), known.end(), key) == known.end())
                fail(where + ": unknown key \"" + item.key() + "\"");
        }
    }

    // An absent key and a wrong value get different messages. contains comes first because at() on
    // an absent key throws the library's own exception, whose text does not say which object of
    // the scene is meant.
    std::string requireString(const json& object, const char* key, const std::string& where) const {
        if (!object.contains(key)) fail(where + ": \"" + key + "\" is missing");
        const json& value = object.at(key);
        if (!value.is_string() || value.get_ref<const std::string&>().empty())
            fail(where + ": \"" + key + "\" must be a non-empty text");
        return value.get<std::string>();
    }

    // Every number of a scene is a length, a time, an angle or a factor:
    // far inside this bound, which keeps a float, and sums of a few, finite.
    static constexpr double kMaxMagnitude = 1e6;

    // Whole numbers are taken as well as fractions. The range is tested on the double, before the
    // cast, and in a negated form that NaN would fail too: 1e6 passes, 1000001 does not.
    float readNumber(const json& value, const Place& where) const {
        if (!value.is_number()) fail(where.str() + " must be a number");
        const double number = value.get<double>();
        if (!(number >= -kMaxMagnitude && number <= kMaxMagnitude))
            fail(where.str() + " must be a number from -1e6 to 1e6");
        return static_cast<float>(number);
    }

    // The fallback stands in for an absent key alone; a key that holds null or three numbers is
    // refused.
    Vec2 readVec(const json& object, const char* key, const std::string& where, Vec2 fallback) const {
        if (!object.contains(key)) return fallback;
        const json& value = object.at(key);
        if (!value.is_array() || value.size() != 2)
            fail(where + ": \"" + key + "\" must be a list of two numbers");
        return {readNumber(value[0], {where, key}),
                readNumber(value[1], {where, key})};
    }

    // Appends one object and then, by recursion, its children, so an object's index is lower than
    // those of all its descendants. The Scene constructor and Scene::arrange depend on that.
    // parent is an index into scene.objects, or -1.
    void readObject(const json& source, int parent, SceneDefinition& scene) {
        if (!source.is_object()) fail("an entry of \"objects\" is not an object");
        // An include takes no other key, so it is sent off before the keys of an object are
        // checked.
        if (source.contains("include")) return readInclude(source, parent, scene);
        // The name goes into messages as soon as it can be read. It is not checked yet, so a
        // missing or wrong one still needs words that make sense.
        std::string where = "an object";
        if (source.contains("name") && source.at("name").is_string())
            where = "object " + source.at("name").get<std::string>();
        checkKeys(source,
                  {"name", "shown", "pos", "size", "look", "pictures", "picture", "text", "fontSize",
                   "textColour", "align", "valign", "colour", "onTap", "touchSize", "blocksTouch", "anchor",
                   "childAnchor", "flow", "screen", "animator", "onShow", "children"},
                  where);
        ObjectDefinition object;
        object.name = requireString(source, "name", where);
        // One set serves objects and animators, in the scene file and its fragments alike, so a
        // name stands for one thing in the whole scene.
        if (!names_.insert(object.name).second) fail(where + ": the name is used twice");
        object.parent = parent;
        if (source.contains("shown")) object.shown = readBool(source.at("shown"), {where, "shown"});
        object.position = readVec(source, "pos", where, {});
        object.size = readVec(source, "size", where, {});
        if (object.size.x < 0 || object.size.y < 0) fail(where + ": \"size\" must not be negative");
        if (source.contains("pictures")) {
            const json& pictures = source.at("pictures");
            if (!pictures.is_array()) fail(where + ": \"pictures\" must be a list of names");
            for (const json& picture : pictures) {
                // The count of pictures read so far is the index of this one, from 0, so this must
                // be called before the entry joins object.pictures.
                const auto at = [&] { return where + ": picture " + std::to_string(object.pictures.size()); };
                // A plain name is a sprite when the atlas has it and otherwise becomes a label;
                // without an atlas each name is a label. Both lists get one entry per picture, so
                // an index fits either.
                if (picture.is_string()) {
                    const std::string name = picture.get<std::string>();
                    Look look;
                    if (sprites_.contains(name)) look.sprite = name;
                    else look.label = name;
                    object.pictures.push_back(name);
                    object.pictureLooks.push_back(std::move(look));
                } else if (picture.is_object()) {
                    // A look has no name of its own, so its index makes one: the third entry
                    // becomes "#2". readLook is stricter than the plain name above and refuses a
                    // sprite the atlas lacks.
                    object.pictureLooks.push_back(readLook(picture, at()));
                    object.pictures.push_back("#" + std::to_string(object.pictures.size()));
                } else {
                    fail(at() + " must be a sprite name or a look");
                }
            }
        }
        if (source.contains("look")) object.look = readLook(source.at("look"), where + ": \"look\"");
        if (source.contains("picture")) {
            const json& picture = source.at("picture");
            // Needs the pictures read first: with three of them 0 to 2 pass, and with none this
            // key is refused. The type is tested before get, and the range in long long before the
            // value is cut to an int.
            if (!picture.is_number_integer() || picture.get<long long>() < 0 ||
                picture.get<long long>() >= static_cast<long long>(object.pictures.size()))
                fail(where + ": \"picture\" must be an index into \"pictures\"");
            object.picture = picture.get<int>();
        }
        if (source.contains("text")) object.text = readText(source.at("text"), where);
        readTextStyle(source, where, object.textStyle);
        if (source.contains("colour")) {
            const json& colour = source.at("colour");
            if (!colour.is_array() || colour.size() != 4)
                fail(where + ": \"colour\" must be a list of four numbers (red, green, blue, alpha)");
            object.colour = {readNumber(colour[0], {where, "colour"}),
                             readNumber(colour[1], {where, "colour"}),
                             readNumber(colour[2], {where, "colour"}),
                             readNumber(colour[3], {where, "colour"})};
            // Records that the file set a colour, which the value alone cannot tell when it equals
            // the default.
            object.colourGiven = true;
        }
        if (source.contains("onTap")) object.onTap = readButton(source.at("onTap"), where);
        if (source.contains("blocksTouch"))
            object.blocksTouch = readBool(source.at("blocksTouch"), {where, "blocksTouch"});
        if (source.contains("animator")) object.animator = readAnimator(source.at("animator"), where);
        if (source.contains("onShow")) {
            // Both would write the pose of the same node, one through SceneAnimator and one
            // through ShowClip, and overwrite each other's work.
            if (object.animator) fail(where + ": an object with an animator cannot have an \"onShow\" clip too");
            if (!source.at("onShow").is_object()) fail(where + ": \"onShow\" must be a clip");
            object.onShow = readClip(source.at("onShow"), where + ": \"onShow\"");
        }
        if (source.contains("touchSize")) {
            // onTap must have been read by now. A size of zero is allowed; SceneNode::touchRect
            // then raises it to the scene's touch minimum.
            if (!object.onTap) fail(where + ": \"touchSize\" belongs to a button");
            object.touchSize = readVec(source, "touchSize", where, {});
            if (object.touchSize->x < 0 || object.touchSize->y < 0) fail(where + ": \"touchSize\" must not be negative");
        }
        static constexpr std::pair<const char*, Anchor> kAnchors[] = {
            {"centre", Anchor::Centre}, {"top", Anchor::Top}, {"bottom", Anchor::Bottom}, {"fill", Anchor::Fill}};
        // An object's own anchor wins, then the childAnchor of its direct parent, then the
        // default. Grandchildren do not inherit it. An object from a fragment has the object
        // around the include as its parent, so it inherits in the same way.
        if (source.contains("anchor"))
            object.anchor = readChoice(source.at("anchor"), kAnchors, where + ": \"anchor\" must be centre, top, bottom or fill");
        else if (parent >= 0 && scene.objects[static_cast<std::size_t>(parent)].childAnchor)
            object.anchor = *scene.objects[static_cast<std::size_t>(parent)].childAnchor;
        if (source.contains("childAnchor"))
            object.childAnchor = readChoice(source.at("childAnchor"), kAnchors,
                                            where + ": \"childAnchor\" must be centre, top, bottom or fill");
        if (source.contains("screen")) {
            static constexpr std::pair<const char*, ScreenShape> kScreens[] = {
                {"any", ScreenShape::Any}, {"wide", ScreenShape::Wide}, {"narrow", ScreenShape::Narrow}};
            object.screen = readChoice(source.at("screen"), kScreens, where + ": \"screen\" must be any, wide or narrow");
        }
        if (source.contains("flow")) object.flow = readFlow(source.at("flow"), where + ": \"flow\"");

        // Must come before the children: they take this index as their parent and look up its
        // childAnchor. They also make the list grow, which may move its entries, so an index is
        // kept and not a reference. object is moved from here and must not be used below.
        scene.objects.push_back(std::move(object));
        const int index = static_cast<int>(scene.objects.size()) - 1;
        if (source.contains("children")) {
            const json& children = source.at("children");
            if (!children.is_array()) fail(where + ": \"children\" must be a list");
            // Each level is a call: a hostile file must not run the stack out.
            if (++childDepth_ > kMaxChildDepth)
                fail(where + ": children nest deeper than " + std::to_string(kMaxChildDepth));
            for (const json& child : children) readObject(child, index, scene);
            // A failure skips this step, but then the whole parse is over. Includes do not reset
            // the count, so children in a fragment add to the depth around the include.
            --childDepth_;
        }
    }

    // {"include": "QuorvaneGameScene/items.json"} splices the objects (and
    // arrays) of a fragment file here, so that each concern of a big scene
    // keeps its objects in a file of its own. The path is relative to the
    // scene file's folder and may not leave it.
    void readInclude(const json& source, int parent, SceneDefinition& scene) {
        checkKeys(source, {"include"}, "an include");
        const std::string path = requireString(source, "include", "an include");
        const std::filesystem::path relative(path);
        // An absolute path would replace folder_ when the two are joined below. A ".." is refused
        // wherever it stands, even in "a/../b.json", which would end up inside again.
        bool leaves = relative.is_absolute();
        for (const auto& part : relative) leaves = leaves || part == "..";
        if (leaves) fail("include " + path + ": only files inside the scene's folder can be included");
        // depth_ counts the fragments open around this include and is 0 in the scene file itself,
        // so a chain of 8 passes and the ninth is refused.
        if (depth_ >= 8) fail("include " + path + ": includes nest deeper than 8");

        const std::filesystem::path fragmentFile = folder_ / relative;
        // Links are followed, and where they lead must still be the scene's folder.
        if (!liesInside(root_, fragmentFile))
            fail("include " + path + ": " + fragmentFile.string() + " is not a file inside the scene's folder");
        std::error_code resolving;
        // Resolving gives one key for one file, whether it is reached as "a.json", as "./a.json"
        // or through a link.
        const std::string resolved = std::filesystem::canonical(fragmentFile, resolving).string();
        // A fragment's objects can stand in one place only; a second include
        // of it is refused before it is read again.
        if (const auto [first, isNew] = included_.emplace(resolved, file_); !isNew)
            fail("include " + path + ": " + fragmentFile.string() + " is included a second time (first by " +
                 first->second + ")");
        std::string text;
        if (auto error = readRegularFile(fragmentFile, kMaxContentFileBytes, text)) fail("include " + path + ": " + *error);
        json fragment;
        // Caught here to name the fragment; parseSceneFile would blame the same exception on the
        // scene file.
        try {
            fragment = json::parse(text);
        } catch (const json::exception& error) {  // also a number out of range
            fail("include " + path + ": not valid JSON: " + error.what());
        }

        // Until now messages named the file with the include; from here on they name the fragment.
        // Both file_ and depth_ are put back at the end, since the including file may have more
        // entries to read.
        const std::string outerFile = file_;
        file_ = fragmentFile.string();
        ++depth_;
        if (!fragment.is_object()) fail("the file is not a JSON object");
        checkKeys(fragment, {"objects", "arrays"}, "the fragment");
        if (fragment.contains("objects")) {
            const json& objects = fragment.at("objects");
            if (!objects.is_array()) fail("\"objects\" is not a list");
            // The fragment's objects become children of the object around the include, or
            // top-level objects if there is none.
            for (const json& object : objects) readObject(object, parent, scene);
        }
        // Kept for later because an array may name objects that are read after this fragment. The
        // fragment's name goes along for the messages.
        if (fragment.contains("arrays")) pendingArrays_.emplace_back(file_, std::move(fragment.at("arrays")));
        --depth_;
        file_ = outerFile;
    }

    // A plain text, or one per language: {"ja": ..., "ko": ..., "en": ...}. A
    // language left out would show its players an empty label, so all three
    // are required.
    LocalText readText(const json& value, const std::string& where) const {
        if (value.is_string()) {
            const std::string text = value.get<std::string>();
            return {text, text, text};
        }
        if (!value.is_object())
            fail(where + ": \"text\" must be a text or {\"ja\": ..., \"ko\": ..., \"en\": ...}");
        const std::string at = where + ": \"text\"";
        checkKeys(value, {"ja", "ko", "en"}, at);
        // Tells a missing language from one whose value is not a text. The calls in the braces
        // below run from left to right, so when two are missing, the first in the order ja, ko, en
        // is reported.
        const auto language = [&](const char* code) {
            if (!value.contains(code)) fail(at + " lacks \"" + code + "\"");
            if (!value.at(code).is_string()) fail(at + ": \"" + code + "\" must be a text");
            return value.at(code).get<std::string>();
        };
        return {language("ja"), language("ko"), language("en")};
    }

    // "#rrggbb" or "#rrggbbaa".
    Colour readHexColour(const json& value, const Place& where) const {
        const auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // A value that is not a text becomes an empty one and fails the length test, so all bad
        // values share one message. The length is tested before text[0] is read, and the loop
        // stops at the first bad digit.
        const std::string text = value.is_string() ? value.get<std::string>() : std::string();
        bool valid = (text.size() == 7 || text.size() == 9) && text[0] == '#';
        for (std::size_t i = 1; valid && i < text.size(); ++i) valid = digit(text[i]) >= 0;
        if (!valid) fail(where.str() + " must be a colour \"#rrggbb\" or \"#rrggbbaa\"");
        // Two hex digits make 0 to 255, divided down to 0 to 1. "#ff8000" gives 255 / 255 = 1, 128
        // / 255 = about 0.502 and 0, with alpha 1 since there is no fourth pair.
        const auto channel = [&](std::size_t at) {
            return static_cast<float>(digit(text[at]) * 16 + digit(text[at + 1])) / 255.0f;
        };
        return {channel(1), channel(3), channel(5), text.size() == 9 ? channel(7) : 1.0f};
    }

    // Does two things: fills sprites_ with the atlas's sprite names, and returns the atlas's path
    // joined to the scene's folder. Nothing else of the atlas is kept.
    std::filesystem::path readAtlas(const json& value) {
        if (!value.is_string() || value.get_ref<const std::string&>().empty())
            fail("\"atlas\" must name the atlas file");
        const std::filesystem::path relative(value.get<std::string>());
        // The same limits as for an include: no absolute path, no ".." and no link that leads out
        // of root_.
        bool leaves = relative.is_absolute();
        for (const auto& part : relative) leaves = leaves || part == "..";
        if (leaves) fail("\"atlas\": only a file inside the scene's folder can be the atlas");
        const std::filesystem::path file = folder_ / relative;
        if (!liesInside(root_, file)) fail("atlas " + file.string() + " is not a file inside the scene's folder");
        std::string text;
        if (auto error = readRegularFile(file, kMaxContentFileBytes, text)) fail("atlas " + *error);
        try {
            const json atlas = json::parse(text);
            // contains stands before at(), so a missing key gives the message below and not a
            // library exception. The fail inside this try passes the handler by, since SceneError
            // is not a json exception.
            const bool pictures = atlas.is_object() && ((atlas.contains("image") && atlas.at("image").is_string()) ||
                                                        (atlas.contains("pages") && atlas.at("pages").is_array()));
            if (!pictures || !atlas.contains("sprites") || !atlas.at("sprites").is_object())
                fail("atlas " + file.string() + " must hold \"pages\" (or one \"image\") and \"sprites\"");
            for (const auto& sprite : atlas.at("sprites").items()) sprites_.insert(sprite.key());
        } catch (const json::exception& error) {  // also a number out of range
            fail("atlas " + file.string() + ": not valid JSON: " + error.what());
        }
        return file;
    }

    // A field whose key is absent keeps the default of Look.
    Look readLook(const json& value, const std::string& where) const {
        if (!value.is_object()) fail(where + " must be an object");
        checkKeys(value, {"shape", "fill", "outline", "outlineWidth", "radius", "points", "sprite"}, where);
        Look look;
        if (value.contains("shape")) {
            static constexpr std::pair<const char*, Shape> kShapes[] = {
                {"rect", Shape::Rect}, {"round", Shape::Round}, {"ellipse", Shape::Ellipse},
                {"polygon", Shape::Polygon}};
            const json& shape = value.at("shape");
            // Stays false for a shape that is not a text, so that gets the same message as an
            // unknown word.
            bool known = false;
            for (const auto& [name, kind] : kShapes) {
                if (shape.is_string() && shape.get<std::string>() == name) {
                    look.shape = kind;
                    known = true;
                }
            }
            if (!known) fail(where + ": \"shape\" must be rect, round, ellipse or polygon");
        }
        if (value.contains("fill")) look.fill = readHexColour(value.at("fill"), {where, "fill"});
        if (value.contains("outline"))
            look.outline = readHexColour(value.at("outline"), {where, "outline"});
        if (value.contains("outlineWidth"))
            look.outlineWidth = readNumber(value.at("outlineWidth"), {where, "outlineWidth"});
        if (look.outlineWidth < 0) fail(where + ": \"outlineWidth\" must not be negative");
        if (value.contains("radius")) look.radius = readNumber(value.at("radius"), {where, "radius"});
        if (look.radius < 0) fail(where + ": \"radius\" must not be negative");
        if (value.contains("points")) {
            const json& points = value.at("points");
            if (!points.is_array()) fail(where + ": \"points\" must be a list of [x, y]");
            for (const json& point : points) {
                if (!point.is_array() || point.size() != 2) fail(where + ": \"points\" must be a list of [x, y]");
                look.points.push_back({readNumber(point[0], {where, "points"}),
                                       readNumber(point[1], {where, "points"})});
            }
        }
        // Both tests wait until shape and points are read. Two points enclose no area, so such a
        // polygon is refused, and so are points on another shape.
        if (look.shape == Shape::Polygon && look.points.size() < 3)
            fail(where + ": a polygon needs at least three \"points\"");
        if (look.shape != Shape::Polygon && !look.points.empty())
            fail(where + ": \"points\" belong to a polygon");
        if (value.contains("sprite")) {
            look.sprite = requireString(value, "sprite", where);
            // Depends on sprites_, so a scene without an atlas refuses any look with a sprite.
            if (!sprites_.contains(look.sprite))
                fail(where + ": the atlas has no sprite " + look.sprite);
        }
        return look;
    }

    // Changes the style it is given and leaves what it holds where a key is absent. An object
    // without a text may have these keys as well.
    void readTextStyle(const json& source, const std::string& where, TextStyle& style) const {
        if (source.contains("fontSize")) {
            style.size = readNumber(source.at("fontSize"), {where, "fontSize"});
            if (style.size <= 0) fail(where + ": \"fontSize\" must be positive");
        }
        if (source.contains("textColour"))
            style.colour = readHexColour(source.at("textColour"), {where, "textColour"});
        // One reader for both directions: start and end are "left" and "right" for one key, "top"
        // and "bottom" for the other. "centre" and "middle" are both taken for either key; the
        // message offers the one that suits the key.
        const auto alignment = [&](const char* key, const char* start, const char* end, Align& out) {
            if (!source.contains(key)) return;
            const json& value = source.at(key);
            const std::string text = value.is_string() ? value.get<std::string>() : std::string();
            if (text == start) out = Align::Start;
            else if (text == end) out = Align::End;
            else if (text == "centre" || text == "middle") out = Align::Centre;
            else fail(where + ": \"" + key + "\" must be " + start + ", " +
                      (std::string(key) == "align" ? "centre" : "middle") + " or " + end);
        };
        alignment("align", "left", "right", style.align);
        alignment("valign", "top", "bottom", style.valign);
    }

    // Grants what the players of clips in Scene rely on: key times that do not go back, a duration
    // not shorter than the last key, and a duration above 0 for a loop. A clip without keys is
    // legal and moves nothing.
    Clip readClip(const json& value, const std::string& where) const {
        checkKeys(value, {"duration", "loop", "keys"}, where);
        Clip clip;
        if (value.contains("loop")) clip.loop = readBool(value.at("loop"), {where, "loop"});
        if (value.contains("keys")) {
            const json& keys = value.at("keys");
            if (!keys.is_array()) fail(where + ": \"keys\" must be a list");
            for (const json& source : keys) {
                if (!source.is_object()) fail(where + ": a key must be an object");
                checkKeys(source, {"t", "pos", "scale", "rotation", "alpha", "ease"}, where + ": a key");
                Keyframe key;
                if (!source.contains("t")) fail(where + ": a key lacks \"t\"");
                key.time = readNumber(source.at("t"), {where, "t"});
                // Equal times pass, falling ones do not: 0, 0.5, 0.5, 1 is accepted and 0, 0.5,
                // 0.4 is refused.
                if (key.time < 0 || (!clip.keys.empty() && key.time < clip.keys.back().time))
                    fail(where + ": the keys' \"t\" must not go back");
                // This and the values after it are set when the key names them and are otherwise
                // left as Keyframe has them, so a key need not give them all.
                if (source.contains("pos")) key.position = readVec(source, "pos", where, {});
                if (source.contains("scale")) {
                    const json& scale = source.at("scale");
                    // One number scales both directions: 0.5 means the same as [0.5, 0.5].
                    if (scale.is_number()) {
                        const float both = readNumber(scale, {where, "scale"});
                        key.scale = Vec2{both, both};
                    } else {
                        key.scale = readVec(source, "scale", where, {});
                    }
                }
                if (source.contains("rotation")) key.rotation = readNumber(source.at("rotation"), {where, "rotation"});
                if (source.contains("alpha")) key.alpha = readNumber(source.at("alpha"), {where, "alpha"});
                if (source.contains("ease")) {
                    static constexpr std::pair<const char*, Ease> kEases[] = {
                        {"linear", Ease::Linear}, {"in", Ease::In}, {"out", Ease::Out}, {"inOut", Ease::InOut}};
                    bool known = false;
                    for (const auto& [name, ease] : kEases) {
                        if (source.at("ease").is_string() && source.at("ease").get<std::string>() == name) {
                            key.ease = ease;
                            known = true;
                        }
                    }
                    if (!known) fail(where + ": \"ease\" must be linear, in, out or inOut");
                }
                clip.keys.push_back(key);
            }
        }
        // Keys at 0 and 0.4 give a duration of 0.4. With "duration" 1 the clip plays on for 0.6
        // after its last key; with 0.3 it is refused, as the last key would not be reached.
        const float lastKey = clip.keys.empty() ? 0.0f : clip.keys.back().time;
        clip.duration = lastKey;
        if (value.contains("duration")) {
            clip.duration = readNumber(value.at("duration"), {where, "duration"});
            if (clip.duration < lastKey) fail(where + ": \"duration\" is shorter than its last key");
        }
        // The players take the time modulo the duration, which has no result for 0. A loop with a
        // single key at 0 thus has to state its duration.
        if (clip.loop && clip.duration <= 0) fail(where + ": a looping clip needs a duration");
        return clip;
    }

    // Looks a word up in a table of names and values, whose length gives N. A value that is not a
    // text matches nothing and ends in fail like an unknown word.
    template <typename Choice, std::size_t N>
    Choice readChoice(const json& value, const std::pair<const char*, Choice> (&choices)[N],
                      const std::string& failure) const {
        for (const auto& [name, choice] : choices)
            if (value.is_string() && value.get_ref<const std::string&>() == name) return choice;
        fail(failure);
    }

    Flow readFlow(const json& value, const std::string& where) const {
        if (!value.is_object()) fail(where + " must be an object");
        checkKeys(value, {"columns", "step", "first"}, where);
        Flow flow;
        // Scene::arrange divides by columns and takes remainders, so 0 must not get through, and
        // the upper bound keeps the value well inside an int. The type is tested first, since get
        // on a text would throw.
        if (!value.contains("columns") || !value.at("columns").is_number_integer() ||
            value.at("columns").get<long long>() < 1 || value.at("columns").get<long long>() > 1000)
            fail(where + ": \"columns\" must be a whole number from 1");
        flow.columns = value.at("columns").get<int>();
        // With a step of zero the cells would lie on one another, so it has to be given; "first"
        // may be left out.
        if (!value.contains("step")) fail(where + ": \"step\" is missing");
        flow.step = readVec(value, "step", where, {});
        flow.first = readVec(value, "first", where, {});
        return flow;
    }

    bool readBool(const json& value, const Place& where) const {
        // Nothing is converted: 0, 1 and "true" are refused.
        if (!value.is_boolean()) fail(where.str() + " must be true or false");
        return value.get<bool>();
    }

    // A bare text is the handler alone. The object form names the controller too, and then both
    // must be there.
    ButtonTarget readButton(const json& value, const std::string& where) const {
        if (value.is_string()) return {"", value.get<std::string>()};
        if (!value.is_object()) fail(where + ": \"onTap\" must be a handler name or {controller, handler}");
        checkKeys(value, {"controller", "handler"}, where + ": \"onTap\"");
        return {requireString(value, "controller", where + ": \"onTap\""),
                requireString(value, "handler", where + ": \"onTap\"")};
    }

    AnimatorDefinition readAnimator(const json& value, const std::string& where) {
        if (!value.is_object()) fail(where + ": \"animator\" must be an object");
        checkKeys(value, {"name", "triggers"}, where + ": \"animator\"");
        AnimatorDefinition animator;
        animator.name = requireString(value, "name", where + ": \"animator\"");
        // Shares names_ with the objects, so an animator cannot have the name of an object, not
        // even of the one it moves.
        if (!names_.insert(animator.name).second)
            fail(where + ": the animator name " + animator.name + " is used twice");
        if (value.contains("triggers")) {
            const json& triggers = value.at("triggers");
            if (!triggers.is_object())
                fail(where + ": the animator's \"triggers\" must map trigger names to clips");
            for (const auto& trigger : triggers.items()) {
                if (!trigger.value().is_object())
                    fail(where + ": the clip of trigger " + trigger.key() + " must be an object");
                // Name and clip go to the same place in their lists: SceneAnimator::setTrigger
                // finds the index in triggers and uses it in clips. An animator without triggers
                // is legal.
                animator.triggers.push_back(trigger.key());
                animator.clips.push_back(readClip(trigger.value(), where + ": animator " + animator.name +
                                                                       ": clip " + trigger.key()));
            }
        }
        return animator;
    }

    // Runs after the objects, since a controller's object must be a known name. Ids are compared
    // among the controllers alone, so an id may equal the name of an object.
    void readControllers(const json& controllers, SceneDefinition& scene) const {
        if (!controllers.is_array()) fail("\"controllers\" is not a list");
        std::set<std::string> ids;
        for (const json& source : controllers) {
            if (!source.is_object()) fail("an entry of \"controllers\" is not an object");
            checkKeys(source, {"id", "class", "object", "bind"}, "a controller");
            ControllerDefinition controller;
            controller.className = requireString(source, "class", "a controller");
            // The class is read first so that later messages can say which controller is meant.
            const std::string where = "controller " + controller.className;
            controller.id = requireString(source, "id", where);
            if (!ids.insert(controller.id).second) fail(where + ": the id " + controller.id + " is used twice");
            controller.object = requireString(source, "object", where);
            if (!names_.contains(controller.object))
                fail(where + ": its object " + controller.object + " is not in the scene");
            if (source.contains("bind")) {
                const json& bind = source.at("bind");
                if (!bind.is_object()) fail(where + ": \"bind\" must map field names to object names");
                for (const auto& entry : bind.items()) {
                    if (!entry.value().is_string())
                        fail(where + ": \"bind\" of " + entry.key() + " must be an object name");
                    controller.bind[entry.key()] = entry.value().get<std::string>();
                }
            }
            scene.controllers.push_back(std::move(controller));
        }
    }

    // Runs for the scene file and then for each fragment with arrays. All calls fill the same map,
    // so a name defined twice is found across files. Members keep their order and may repeat; an
    // empty list gives an empty array.
    void readArrays(const json& arrays, SceneDefinition& scene) const {
        if (!arrays.is_object()) fail("\"arrays\" must map array names to lists of object names");
        for (const auto& entry : arrays.items()) {
            if (scene.arrays.contains(entry.key())) fail("array " + entry.key() + " is defined twice");
            std::vector<std::string> members;
            if (!entry.value().is_array()) fail("array " + entry.key() + " must be a list of object names");
            for (const json& member : entry.value()) {
                if (!member.is_string()) fail("array " + entry.key() + " must be a list of object names");
                const std::string name = member.get<std::string>();
                if (!names_.contains(name))
                    fail("array " + entry.key() + ": object " + name + " is not in the scene");
                members.push_back(name);
            }
            scene.arrays[entry.key()] = std::move(members);
        }
    }

    // The folder the scene file itself lies in, its links followed: a content
    // folder may be made of links to the real one, and nothing of the scene
    // may lead out of where the scene really is.
    static std::filesystem::path rootOf(const std::filesystem::path& file) {
        // canonical needs the file to exist. When it fails, the folder is taken as written, its
        // links not followed.
        std::error_code error;
        const std::filesystem::path resolved = std::filesystem::canonical(file, error);
        return error ? file.parent_path() : resolved.parent_path();
    }

    // The file being read at the moment, which changes while a fragment is open.
    std::string file_;
    std::filesystem::path folder_;
    std::filesystem::path root_;
    // Names of objects and of animators, over all files of the scene.
    std::set<std::string> names_;
    std::set<std::string> sprites_;  // of the scene's atlas
    std::map<std::string, std::string> included_;  // fragment (resolved) -> the file that included it
    // The arrays found in fragments, unread, each with the file it came from.
    std::vector<std::pair<std::string, json>> pendingArrays_;
    // Fragments open at the moment.
    int depth_ = 0;
    static constexpr int kMaxChildDepth = 64;
    // Lists of children open at the moment, counted across includes.
    int childDepth_ = 0;
};

}  // namespace

// The path does more than label messages: includes and the atlas are read from its folder, so this
// goes to the disk even though the scene's text is handed in.
std::variant<SceneDefinition, LoadError> parseSceneFile(const std::string& text,
                                                        const std::filesystem::path& file) {
    json root;
    try {
        // Has a try of its own, so that broken syntax is told apart from well-formed JSON with
        // wrong contents.
        root = json::parse(text);
    } catch (const json::exception& error) {  // also a number out of range
        // The library's message carries the line and column.
        return LoadError{file.string() + ": not valid JSON: " + error.what()};
    }
    try {
        SceneDefinition scene = Parser(file).parse(root);
        // The parser does not set the path. The running scene puts it in front of its reports of
        // misuse.
        scene.file = file;
        return scene;
    } catch (const SceneError& error) {
        return LoadError{error.message};
    } catch (const json::exception& error) {
        // Catches what the library throws on a value that no check of the parser has turned away
        // first.
        return LoadError{file.string() + ": " + error.what()};
    }
}

// The reader's message is passed on as it is, so a file that cannot be read fails in the same form
// as one that cannot be parsed.
std::variant<SceneDefinition, LoadError> loadSceneFile(const std::filesystem::path& file) {
    std::string text;
    if (auto error = readRegularFile(file, kMaxContentFileBytes, text)) return LoadError{*error};
    return parseSceneFile(text, file);
}

}  // namespace quorvane::engine
