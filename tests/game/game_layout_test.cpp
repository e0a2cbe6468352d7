// The skill tree's layout: a ten-node table laid out into a room file keeps
// every pair of nodes the spacing apart, every node inside the margin and
// each parent nearer the centre than its children; laying it out again
// changes nothing; tables that are no tree are refused with their line.
// The game's own tree, as committed in its room file: the hundred nodes keep
// the spacing, the margin and their rings around the root at the room's
// centre, each block's instance carries its unit, the table has the tree's
// known shape, and laying the tree out again leaves the file as it is.
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_assets.h"

namespace game_layout_test {

// A root, three children, deeper branches of uneven size.
constexpr const char* kTable =
    "# block id prerequisite\n"
    "0 zero -\n"
    "1 light zero\n"
    "2 net zero\n"
    "3 speed zero\n"
    "4 light_2 light\n"
    "5 light_3 light\n"
    "6 light_4 light_2\n"
    "7 net_2 net\n"
    "8 light_5 light_2\n"
    "9 light_6 light_3\n";
constexpr int32_t kParents[10] = {-1, 0, 0, 0, 1, 1, 4, 2, 4, 5};

// A room of 800 x 900 whose instances carry the blocks' pre-creation units
// (in another order than the table's), with one other instance.
std::string Room() {
    std::string instances = "{\"object\": \"obj_skill_tree\"}";
    for (int32_t block : {9, 3, 0, 5, 1, 8, 2, 7, 6, 4}) {
        instances += ", {\"object\": \"obj_skill_node\", \"preCreate\": \"vnl_RoomCC_rm_tree_" + std::to_string(block) +
                     "_PreCreate\", \"scale\": [1.5, 1.5]}";
    }
    return "{\"size\": [800, 900], \"layers\": [{\"name\": \"Instances\", \"kind\": \"instances\", \"instances\": [" +
           instances + "]}]}";
}

// Each block's position in a laid-out room file.
std::map<int32_t, std::pair<double, double>> Positions(const std::string& text) {
    std::map<int32_t, std::pair<double, double>> out;
    json_object* room = json_tokener_parse(text.c_str());
    json_object* layers = json_object_object_get(room, "layers");
    json_object* instances = json_object_object_get(json_object_array_get_idx(layers, 0), "instances");
    for (size_t i = 0; i < json_object_array_length(instances); ++i) {
        json_object* instance = json_object_array_get_idx(instances, i);
        json_object* unit = json_object_object_get(instance, "preCreate");
        if (!unit) continue;
        const std::string name = json_object_get_string(unit);
        const int32_t block = std::stoi(name.substr(std::string("vnl_RoomCC_rm_tree_").size()));
        out[block] = {json_object_get_double(json_object_object_get(instance, "x")),
                      json_object_get_double(json_object_object_get(instance, "y"))};
    }
    json_object_put(room);
    return out;
}

TEST(GameLayout, TheTreeKeepsItsSpacingMarginAndRingsAndIsStable) {
    std::string out;
    std::vector<std::string> errors;
    ASSERT_TRUE(game::LayoutTree(kTable, "tree.txt", Room(), "rm_tree.json", &out, &errors)) << errors[0];
    const auto at = Positions(out);
    ASSERT_EQ(at.size(), 10u);
    const double cx = 400, cy = 450;
    const auto fromCentre = [&](int32_t b) { return std::hypot(at.at(b).first - cx, at.at(b).second - cy); };
    EXPECT_EQ(fromCentre(0), 0.0);
    for (int32_t a = 0; a < 10; ++a) {
        EXPECT_GE(at.at(a).first, 64.0) << a;
        EXPECT_LE(at.at(a).first, 800.0 - 64.0) << a;
        EXPECT_GE(at.at(a).second, 64.0) << a;
        EXPECT_LE(at.at(a).second, 900.0 - 64.0) << a;
        if (kParents[a] >= 0) {
            EXPECT_LT(fromCentre(kParents[a]), fromCentre(a)) << a;
        }
        for (int32_t b = a + 1; b < 10; ++b) {
            EXPECT_GE(std::hypot(at.at(a).first - at.at(b).first, at.at(a).second - at.at(b).second), 64.0)
                << a << " and " << b;
        }
    }
    // The other members stay; a second run gives the same text.
    EXPECT_NE(out.find("\"scale\""), std::string::npos);
    EXPECT_NE(out.find("obj_skill_tree"), std::string::npos);
    std::string again;
    ASSERT_TRUE(game::LayoutTree(kTable, "tree.txt", out, "rm_tree.json", &again, &errors));
    EXPECT_EQ(again, out);
}

TEST(GameLayout, TablesThatAreNoTreeAreRefused) {
    const struct {
        std::string table;
        std::string room;
        const char* message;
    } cases[] = {
        {"0 a -\n1 b -\n", Room(), "tree.txt: the tree needs one root (a node whose prerequisite is -), it has 2"},
        {"0 a -\n1 b c\n", Room(), "tree.txt:2: the prerequisite c is no node of the table"},
        {"0 a -\n1 b c\n2 c b\n", Room(), "tree.txt:2: node b is not reached from the root"},
        {"0 a -\n0 b a\n", Room(), "tree.txt:2: block 0 is given twice"},
        {"0 a -\n1 a a\n", Room(), "tree.txt:2: node a is given twice"},
        {"0 a\n", Room(), "tree.txt:1: a line is \"<block number> <node id> <prerequisite or ->\""},
        {"x a -\n", Room(), "tree.txt:1: a line is"},
        {"0 a -\n11 b a\n", Room(), "tree.txt:2: block 11 has no instance in rm_tree.json"},
        {"0 a -\n", "{\"layers\": []}", "rm_tree.json: the room needs its size"},
        {"0 a -\n", "[", "rm_tree.json: not a room's JSON object"},
        {kTable, "{\"size\": [200, 200]}", "rm_tree.json: the tree needs a radius of"},
    };
    for (const auto& c : cases) {
        std::string out;
        std::vector<std::string> errors;
        EXPECT_FALSE(game::LayoutTree(c.table, "tree.txt", c.room, "rm_tree.json", &out, &errors)) << c.table;
        ASSERT_FALSE(errors.empty()) << c.table;
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
    }
}

// The game's tree: the node table and the room file as committed.
TEST(GameLayout, TheGameTreeIsCommittedAsLaidOut) {
    const std::string tableFile = std::string(GAME_ASSETS_DIR) + "/rooms/rm_skill_tree_nodes.txt";
    const std::string roomFile = std::string(GAME_ASSETS_DIR) + "/rooms/rm_skill_tree.json";
    std::string table, room;
    ASSERT_TRUE(game::ReadTextFile(tableFile, &table));
    ASSERT_TRUE(game::ReadTextFile(roomFile, &room));
    std::string out;
    std::vector<std::string> errors;
    ASSERT_TRUE(game::LayoutTree(table, tableFile, room, roomFile, &out, &errors)) << errors[0];
    EXPECT_EQ(out, room) << "the committed room file is not the layout's output";

    // Block n is the table's n-th line; its prerequisite's block.
    std::map<std::string, int32_t> blockOf;
    std::vector<std::string> prerequisite;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        int32_t block = -1;
        std::string id, before;
        words >> block >> id >> before;
        ASSERT_EQ(block, int32_t(prerequisite.size())) << line;
        blockOf[id] = block;
        prerequisite.push_back(before);
    }
    ASSERT_EQ(prerequisite.size(), 100u);
    // The tree's shape: the root's three subtrees, its depth, its leaves.
    std::vector<std::string> idOf(100);
    for (const auto& [id, block] : blockOf) idOf[size_t(block)] = id;
    const auto chain = [&](size_t b) {  // b and its prerequisites up to the root
        std::vector<std::string> up{idOf[b]};
        while (prerequisite[b] != "-" && up.size() <= 100) {
            b = size_t(blockOf.at(prerequisite[b]));
            up.push_back(idOf[b]);
        }
        return up;
    };
    std::map<std::string, int32_t> subtree;
    std::set<std::string> deepest, withDependants;
    size_t depth = 0;
    for (size_t b = 0; b < 100; ++b) {
        const std::vector<std::string> up = chain(b);
        ASSERT_EQ(up.back(), "zero") << idOf[b];
        if (up.size() >= 2) ++subtree[up[up.size() - 2]];
        if (up.size() - 1 > depth) {
            deepest.clear();
            depth = up.size() - 1;
        }
        if (up.size() - 1 == depth) deepest.insert(idOf[b]);
        if (prerequisite[b] != "-") withDependants.insert(prerequisite[b]);
    }
    EXPECT_EQ(subtree, (std::map<std::string, int32_t>{{"light", 69}, {"move_speed_1", 20}, {"net_aoe_1", 10}}));
    EXPECT_EQ(depth, 8u);
    EXPECT_EQ(deepest, (std::set<std::string>{"gold_gain_3", "gold_max_2"}));
    EXPECT_EQ(100 - withDependants.size(), 35u);

    // The node instances, in file order: instance n carries block n's unit.
    json_object* parsed = json_tokener_parse(room.c_str());
    ASSERT_NE(parsed, nullptr);
    std::vector<std::pair<double, double>> at;
    json_object* layers = json_object_object_get(parsed, "layers");
    for (size_t l = 0; l < json_object_array_length(layers); ++l) {
        json_object* instances = json_object_object_get(json_object_array_get_idx(layers, l), "instances");
        for (size_t i = 0; instances && i < json_object_array_length(instances); ++i) {
            json_object* instance = json_object_array_get_idx(instances, i);
            if (std::string(json_object_get_string(json_object_object_get(instance, "object"))) != "obj_skill_node")
                continue;
            json_object* unit = json_object_object_get(instance, "preCreate");
            EXPECT_STREQ(unit ? json_object_get_string(unit) : "",
                         ("vnl_RoomCC_rm_skill_tree_" + std::to_string(at.size()) + "_PreCreate").c_str());
            at.emplace_back(json_object_get_double(json_object_object_get(instance, "x")),
                            json_object_get_double(json_object_object_get(instance, "y")));
        }
    }
    json_object_put(parsed);
    ASSERT_EQ(at.size(), 100u);

    EXPECT_EQ(at[size_t(blockOf.at("zero"))], (std::pair<double, double>{800, 960}));
    const auto fromCentre = [&](size_t b) { return std::hypot(at[b].first - 800, at[b].second - 960); };
    for (size_t a = 0; a < at.size(); ++a) {
        EXPECT_GE(at[a].first, 64.0) << a;
        EXPECT_LE(at[a].first, 1600.0 - 64.0) << a;
        EXPECT_GE(at[a].second, 64.0) << a;
        EXPECT_LE(at[a].second, 1920.0 - 64.0) << a;
        if (prerequisite[a] != "-") {
            EXPECT_LT(fromCentre(size_t(blockOf.at(prerequisite[a]))), fromCentre(a)) << a;
        }
        for (size_t b = a + 1; b < at.size(); ++b) {
            EXPECT_GE(std::hypot(at[a].first - at[b].first, at[a].second - at[b].second), 64.0) << a << " and " << b;
        }
    }
}

}  // namespace game_layout_test
