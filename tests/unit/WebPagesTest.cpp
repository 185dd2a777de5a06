/*
 * Checks that the manual and help links resolve to HTML files found through the Resources folder
 * next to the render tool, each with the expected title, and that WebPages::choose returns a
 * configured address over the bundled file.
 */
#include <gtest/gtest.h>

#include "GUI/WebPages.h"
#include "ResourcesFolder.h"

// Neither menu page may lead nowhere: by default both open pages that ship in Resources.
TEST (WebPages, DefaultsOpenTheBundledPagesThatShipWithTheBuild)
{
    const auto resources = ResourcesFolder::forExecutable (juce::File (PARLOTRON_RENDER_TOOL));

    for (const auto& url : { WebPages::manual (resources), WebPages::help (resources) })
    {
        // The trace labels any failing assertion with the URL, so the output shows which of the
        // two pages failed.
        SCOPED_TRACE (url.toString (false).toStdString());
        ASSERT_TRUE (url.isLocalFile());
        const auto page = url.getLocalFile();
        ASSERT_TRUE (page.existsAsFile());
        EXPECT_TRUE (page.loadFileAsString().contains ("<title>Parlotron"));
    }
}

TEST (WebPages, AConfiguredAddressWinsOverTheBundledPage)
{
    const auto bundled = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Manual.html");

    EXPECT_EQ (WebPages::choose ("https://example.com/manual", bundled).toString (false), "https://example.com/manual");
    // An address of only spaces counts as not configured, so choose falls back to the bundled
    // path; only the path is compared, not whether that file exists.
    EXPECT_EQ (WebPages::choose ("   ", bundled).getLocalFile(), bundled);
}
