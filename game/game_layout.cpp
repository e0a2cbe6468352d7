// The skill tree's layout: its nodes as a radial tree around the room's
// centre, written into the room file's instance positions.
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <sstream>

#include "game/game_assets.h"

namespace game {

namespace {

// Least distance between node centres, and between a node's centre and
// the room's edge.
constexpr double kSpacing = 64.0, kMargin = 64.0;
// Positions are whole pixels: each ring keeps this much more than the
// spacing, so that rounding cannot bring two nodes closer than it.
constexpr double kRoundingSlack = 2.0;
// The most nodes a table may hold (each node's place is found against every
// node placed before it).
constexpr size_t kMaxNodes = 1024;

// One row of the table and what the layout works out for it. parent and children are positions in
// the node vector, not block numbers, so the vector must keep its order once they are set.
struct Node {
    int32_t block = 0;
    std::string id, prerequisite;
    int32_t line = 0;
    // Stays -1 for the node whose prerequisite is "-"; LayoutTree finds the root by that.
    int32_t parent = -1;
    std::vector<int32_t> children;
    double leaves = 0, angle = 0, x = 0, y = 0;
};

// Appends one Node per accepted row, then turns prerequisite names into positions. It goes on
// after a bad line so that one run reports many errors, and returns false if there was one. True
// means exactly one root and a known parent for each other node; loops are left for LayoutTree to
// find.
bool ReadTable(const std::string& text, const std::string& file, std::vector<Node>* nodes,
               std::vector<std::string>* errors) {
    std::istringstream in(text);
    std::string line;
    bool ok = true;
    std::map<int32_t, int32_t> blocks;
    std::map<std::string, int32_t> ids;
    for (int32_t number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string block, id, prerequisite, rest;
        // The fourth word is read only to notice that a line has too many.
        words >> block >> id >> prerequisite >> rest;
        if (block.empty() || block[0] == '#') continue;
        const auto fail = [&](const std::string& what) {
            errors->push_back(file + ":" + std::to_string(number) + ": " + what);
            ok = false;
        };
        // At most six digits, so the largest block is 999999 and std::stoi below cannot overflow.
        if (prerequisite.empty() || !rest.empty() || block.size() > 6 ||
            block.find_first_not_of("0123456789") != std::string::npos) {
            fail("a line is \"<block number> <node id> <prerequisite or ->\"");
            continue;
        }
        // The one error that ends the reading at once.
        if (nodes->size() >= kMaxNodes) {
            fail("a table holds at most " + std::to_string(kMaxNodes) + " nodes");
            return false;
        }
        Node node{std::stoi(block), id, prerequisite, number};
        // A block or id given twice is still added as a node, but the maps keep the first one, and
        // ok is already false.
        if (!blocks.emplace(node.block, int32_t(nodes->size())).second) fail("block " + block + " is given twice");
        if (!ids.emplace(id, int32_t(nodes->size())).second) fail("node " + id + " is given twice");
        nodes->push_back(node);
    }
    int32_t roots = 0;
    // A second pass, because a row may name a prerequisite that stands further down the table.
    for (Node& node : *nodes) {
        if (node.prerequisite == "-") {
            ++roots;
            continue;
        }
        const auto parent = ids.find(node.prerequisite);
        if (parent == ids.end()) {
            errors->push_back(file + ":" + std::to_string(node.line) + ": the prerequisite " + node.prerequisite +
                              " is no node of the table");
            ok = false;
            continue;
        }
        node.parent = parent->second;
    }
    // Only counted when nothing else failed, since a rejected line might have been the root. An
    // empty table ends here too, with 0 roots.
    if (ok && roots != 1) {
        errors->push_back(file + ": the tree needs one root (a node whose prerequisite is -), it has " +
                          std::to_string(roots));
        ok = false;
    }
    return ok;
}

}  // namespace

// Reads the table, places the nodes around (0, 0), checks that they fit the room and only then
// writes their positions into the parsed room. out is assigned only on success; on failure errors
// has gained at least one line.
bool LayoutTree(const std::string& table, const std::string& tableFile, const std::string& roomText,
                const std::string& roomFile, std::string* out, std::vector<std::string>* errors) {
    std::vector<Node> nodes;
    if (!ReadTable(table, tableFile, &nodes, errors)) return false;
    // Children in table order; a node the root does not reach lies on a loop.
    int32_t root = -1;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].parent < 0) root = int32_t(i);
        else nodes[size_t(nodes[i].parent)].children.push_back(int32_t(i));
    }
    // This ends even when the table has a loop: a node has one parent and the root none, so no
    // node is added twice.
    std::vector<int32_t> order{root};  // breadth first
    for (size_t at = 0; at < order.size(); ++at) {
        for (int32_t child : nodes[size_t(order[at])].children) order.push_back(child);
    }
    // Only the first unreached node in table order is reported. A node that hangs below a loop is
    // caught here as well as one on it.
    if (order.size() != nodes.size()) {
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (std::find(order.begin(), order.end(), int32_t(i)) == order.end()) {
                errors->push_back(tableFile + ":" + std::to_string(nodes[i].line) + ": node " + nodes[i].id +
                                  " is not reached from the root (its prerequisites loop)");
                return false;
            }
        }
    }
    // Each subtree gets a wedge of the circle in proportion to its leaves;
    // each node stands in the middle of its wedge.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        // Reverse breadth-first order, so the children's counts are ready before their parent adds
        // them up.
        Node& node = nodes[size_t(*it)];
        node.leaves = 0;
        for (int32_t child : node.children) node.leaves += nodes[size_t(child)].leaves;
        if (node.children.empty()) node.leaves = 1;
    }
    std::vector<std::pair<double, double>> wedge(nodes.size());
    // A full turn from -pi/2 to 3pi/2. If the root has a child with 3 leaves and one with 1, the
    // first gets 3/4 of it, -pi/2 to pi, and stands at pi/4; the second gets pi to 3pi/2 and
    // stands at 5pi/4.
    wedge[size_t(root)] = {-std::numbers::pi / 2, 1.5 * std::numbers::pi};
    for (int32_t index : order) {
        Node& node = nodes[size_t(index)];
        const auto [from, to] = wedge[size_t(index)];
        node.angle = (from + to) / 2;
        double start = from;
        for (int32_t child : node.children) {
            const double share = (to - from) * nodes[size_t(child)].leaves / node.leaves;
            wedge[size_t(child)] = {start, start + share};
            start += share;
        }
    }
    // Each node, parents first, stands on its ray at the least distance
    // from the centre that keeps the spacing beyond its parent and from every
    // node placed before it: each of those rules out one stretch of the ray.
    const double spacing = kSpacing + kRoundingSlack;
    std::vector<double> radius(nodes.size(), 0.0);
    std::vector<int32_t> placedSoFar{root};
    double outermost = 0;
    for (size_t k = 1; k < order.size(); ++k) {
        Node& node = nodes[size_t(order[k])];
        const double ux = std::cos(node.angle), uy = std::sin(node.angle);
        std::vector<std::pair<double, double>> ruledOut;
        for (int32_t other : placedSoFar) {
            const double qx = radius[size_t(other)] * std::cos(nodes[size_t(other)].angle);
            const double qy = radius[size_t(other)] * std::sin(nodes[size_t(other)].angle);
            // The point at distance r on the ray is too near the other node when r lies between b
            // - sqrt(d) and b + sqrt(d). With d at or below zero the ray never comes that close,
            // so nothing is ruled out.
            const double b = ux * qx + uy * qy;
            const double d = b * b - (qx * qx + qy * qy) + spacing * spacing;
            if (d > 0) ruledOut.emplace_back(b - std::sqrt(d), b + std::sqrt(d));
        }
        std::sort(ruledOut.begin(), ruledOut.end());
        // Sorted by their lower ends, the stretches need one sweep: r jumps to the end of a
        // stretch that covers it, and the first stretch starting at or beyond r ends the search. A
        // child of the root starts at 0 + 66.
        double r = radius[size_t(node.parent)] + spacing;
        for (const auto& [low, high] : ruledOut) {
            if (low >= r) break;
            if (high > r) r = high;
        }
        radius[size_t(order[k])] = r;
        outermost = std::max(outermost, r);
        placedSoFar.push_back(order[k]);
    }

    // The room: its size gives the centre and the room for the tree.
    json_tokener_error parseError = json_tokener_success;
    json_object* room = json_tokener_parse_verbose(roomText.c_str(), &parseError);
    if (!room || !json_object_is_type(room, json_type_object)) {
        errors->push_back(roomFile + ": not a room's JSON object" +
                          (room ? std::string() : std::string(": ") + json_tokener_error_desc(parseError)));
        // room may be null here; json_object_put accepts that.
        json_object_put(room);
        return false;
    }
    json_object* size = nullptr;
    if (!json_object_object_get_ex(room, "size", &size) || !json_object_is_type(size, json_type_array) ||
        json_object_array_length(size) != 2) {
        errors->push_back(roomFile + ": the room needs its size");
        json_object_put(room);
        return false;
    }
    const double width = json_object_get_double(json_object_array_get_idx(size, 0));
    const double height = json_object_get_double(json_object_array_get_idx(size, 1));
    const double cx = std::round(width / 2), cy = std::round(height / 2);
    // The shorter half of the room less the margin. A 2560 x 1440 room gives min(1280, 720) - 64 =
    // 656.
    const double room_for = std::min(cx, cy) - kMargin;
    if (outermost > room_for) {
        errors->push_back(roomFile + ": the tree needs a radius of " + std::to_string(int32_t(std::ceil(outermost))) +
                          ", the room leaves " + std::to_string(int32_t(room_for)) + " inside its margin");
        json_object_put(room);
        return false;
    }
    // Points into nodes, which no longer grows, so the pointers hold. ReadTable has ruled out two
    // nodes for one block.
    std::map<int32_t, Node*> byBlock;
    for (Node& node : nodes) {
        const double r = radius[size_t(&node - nodes.data())];
        // Rounding moves a coordinate by at most half a pixel, so two nodes come closer by at most
        // about 1.42, less than the slack of 2.
        node.x = cx + std::round(r * std::cos(node.angle));
        node.y = cy + std::round(r * std::sin(node.angle));
        byBlock[node.block] = &node;
    }
    // The instances whose pre-creation unit is vnl_RoomCC_<room>_<block>_PreCreate.
    std::map<int32_t, bool> placed;
    json_object* layers = nullptr;
    json_object_object_get_ex(room, "layers", &layers);
    for (size_t l = 0; layers && json_object_is_type(layers, json_type_array) && l < json_object_array_length(layers);
         ++l) {
        json_object* instances = nullptr;
        json_object* layer = json_object_array_get_idx(layers, l);
        if (!layer || !json_object_object_get_ex(layer, "instances", &instances) ||
            !json_object_is_type(instances, json_type_array))
            continue;
        for (size_t i = 0; i < json_object_array_length(instances); ++i) {
            json_object* instance = json_object_array_get_idx(instances, i);
            json_object* unit = nullptr;
            if (!instance || !json_object_object_get_ex(instance, "preCreate", &unit) ||
                !json_object_is_type(unit, json_type_string))
                continue;
            const std::string name = json_object_get_string(unit);
            const std::string suffix = "_PreCreate";
            if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            // For vnl_RoomCC_rm_skill_tree_12_PreCreate the stem ends in _12 and the digits are
            // 12. Only this ending is compared, not the room's name.
            const std::string stem = name.substr(0, name.size() - suffix.size());
            const size_t underscore = stem.rfind('_');
            const std::string digits = underscore == std::string::npos ? "" : stem.substr(underscore + 1);
            if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const auto node = byBlock.find(std::stoi(digits));
            if (node == byBlock.end()) continue;
            // Adding a key that exists replaces its value, and the instance takes over the new
            // number object.
            json_object_object_add(instance, "x", json_object_new_int(int32_t(node->second->x)));
            json_object_object_add(instance, "y", json_object_new_int(int32_t(node->second->y)));
            placed[node->first] = true;
        }
    }
    bool ok = true;
    // All blocks without an instance are reported, not just the first.
    for (const Node& node : nodes) {
        if (!placed.count(node.block)) {
            errors->push_back(tableFile + ":" + std::to_string(node.line) + ": block " + std::to_string(node.block) +
                              " has no instance in " + roomFile + " (a pre-creation unit ending _" +
                              std::to_string(node.block) + "_PreCreate)");
            ok = false;
        }
    }
    if (ok) {
        *out = json_object_to_json_string_ext(room, JSON_C_TO_STRING_PRETTY | JSON_C_TO_STRING_NOSLASHESCAPE);
        *out += "\n";
    }
    // Frees the whole tree, including size, layers and the text json-c printed, so out must have
    // its copy by now.
    json_object_put(room);
    return ok;
}

}  // namespace game
