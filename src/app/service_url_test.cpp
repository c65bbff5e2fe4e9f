// The service's base URL is one build setting: the host's policy and update endpoint name it, and
// the build fills it into the page's scripts when it embeds them. Checked on this build's own
// assets, and on the same built interface embedded again for another address.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/embedded_assets.h"

namespace vl::app {
namespace {

constexpr std::string_view SLOT = "@VELLORAN_SERVICE_URL@";

bool is_script(std::string_view path) { return path.ends_with(".js") || path.ends_with(".mjs"); }

/** The served scripts of an asset table, by path. */
std::vector<std::pair<std::string, std::string>> scripts_of(const shell::AssetTable& table) {
    std::vector<std::pair<std::string, std::string>> scripts;
    for (const auto& entry : table.entries) {
        if (!is_script(entry.path)) continue;
        auto body = shell::decompress(entry);
        EXPECT_TRUE(body) << entry.path;
        if (body) scripts.emplace_back(std::string(entry.path), *body);
    }
    return scripts;
}

/** The asset table in a source written by the embedding tool, read back: its literals, then its entries. */
struct GeneratedTable {
    std::vector<std::string> data;
    std::vector<shell::AssetEntry> entries;
    std::vector<std::string> paths;
};

GeneratedTable read_generated(const std::filesystem::path& file) {
    GeneratedTable table;
    std::ifstream in(file);
    std::string line;
    const std::regex entry(R"re(shell::AssetEntry\{"([^"]+)"sv, DATA_(\d+), (\d+), (\d+)\})re");
    bool in_literal = false;
    while (std::getline(in, line)) {
        if (line.starts_with("const char DATA_")) {
            table.data.emplace_back();
            in_literal = true;
            continue;
        }
        std::smatch match;
        if (in_literal) {
            auto& bytes = table.data.back();
            for (std::size_t i = line.find('"') + 1; i + 3 < line.size() && line[i] == '\\'; i += 4) {
                bytes.push_back(static_cast<char>(std::stoi(line.substr(i + 1, 3), nullptr, 8)));
            }
            in_literal = !line.ends_with(";");
        } else if (std::regex_search(line, match, entry)) {
            table.paths.push_back(match[1]);
            table.entries.push_back({{}, table.data.at(std::stoul(match[2])).data(), std::stoul(match[3]), std::stoul(match[4])});
        }
    }
    for (std::size_t i = 0; i < table.entries.size(); ++i) table.entries[i].path = table.paths[i];
    return table;
}

int embed(const std::filesystem::path& output, const std::string& url) {
    std::string command = std::string("'" EMBED_ASSETS_TOOL "' '" VELLORAN_UI_DIST "' '") + output.string() + "' '" + url + "'";
    return std::system(command.c_str());
}

}  // namespace

TEST(ServiceUrl, ThePageTalksToTheServiceThatTheHostTrusts) {
    auto context = generated_context();
    const auto& connect = std::find_if(context.shell.csp.begin(), context.shell.csp.end(),
                                       [](const auto& directive) { return directive.name == "connect-src"; });
    ASSERT_NE(connect, context.shell.csp.end());
    EXPECT_NE(std::find(connect->sources.begin(), connect->sources.end(), service_base_url()), connect->sources.end());
    EXPECT_EQ(context.service_settings["updater"]["endpoints"][0], std::string(service_base_url()) + "/updates/latest.json");

    bool named = false;
    for (const auto& [path, body] : scripts_of(embedded_assets())) {
        EXPECT_EQ(body.find(SLOT), std::string::npos) << path;
        named = named || body.find(service_base_url()) != std::string::npos;
    }
    EXPECT_TRUE(named) << "no script of the page names " << service_base_url();
}

TEST(ServiceUrl, EmbeddingGivesThePageTheAddressTheHostIsBuiltWith) {
    auto dir = std::filesystem::path(testing::TempDir()) / "service-url";
    std::filesystem::create_directories(dir);
    auto output = dir / "assets.cpp";
    ASSERT_EQ(embed(output, "https://api.example.test:8443"), 0);
    auto table = read_generated(output);
    ASSERT_FALSE(table.entries.empty());
    bool named = false;
    for (const auto& [path, body] : scripts_of(shell::AssetTable{table.entries, {}})) {
        EXPECT_EQ(body.find(SLOT), std::string::npos) << path;
        EXPECT_EQ(body.find("http://localhost:4000"), std::string::npos) << path;
        named = named || body.find("https://api.example.test:8443") != std::string::npos;
    }
    EXPECT_TRUE(named);
}

TEST(ServiceUrl, EmbeddingRefusesAnAddressThatIsNotAnOrigin) {
    auto output = std::filesystem::path(testing::TempDir()) / "service-url-refused.cpp";
    const char* refused[] = {
        "", "api.example.test", "ftp://api.example.test", "https://", "https://api.example.test/",
        "https://api.example.test/v1", "https://api.example.test; script-src *", "https://a.example\\\"+alert(1)+\\\"",
    };
    for (const char* url : refused) {
        std::filesystem::remove(output);
        EXPECT_NE(embed(output, url), 0) << url;
        EXPECT_FALSE(std::filesystem::exists(output)) << url;
    }
}

}  // namespace vl::app
