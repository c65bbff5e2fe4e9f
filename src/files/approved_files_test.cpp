/*
 * Checks that the list parser takes a complete array of strings or nothing at all, and that
 * loading has no side effects on disk.
 */
#include "files/approved_files.h"

#include <gtest/gtest.h>

namespace vl::files {

TEST(ApprovedFiles, ParsesOnlyAnArrayOfStrings) {
    struct Case {
        std::string text;
        std::vector<std::string> paths;
    };
    // An empty expected list stands both for a valid empty array and for refused text, as the
    // parser reports the two alike.
    const Case cases[] = {
        {"[\"/a\",\"/b\"]", {"/a", "/b"}},
        {"\r\n[]\n", {}},
        {" \t[\"/only\"] \n", {"/only"}},
        {"{\"paths\": []}", {}},
        {"[\"/a\"] trailing", {}},
        {"[\"/a\", 5]", {}},
        {"", {}},
        {"\xEF\xBB\xBF[\"/a\"]", {}},
        {"[\"/a\"][\"/b\"]", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_approved_list(c.text), c.paths) << c.text;
}

TEST(ApprovedFiles, MissingFileIsEmptyAndNotCreated) {
    auto path = std::filesystem::temp_directory_path() / "vl-no-such-dir" / "approved-upload-files.json";
    EXPECT_TRUE(load_approved_list(path).empty());
    // The parent folder is checked, not just the file, so a load that created the folder on its
    // way would be noticed.
    EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
}

}  // namespace vl::files
