require "check"

-- The frame gate: a delay only rises, and holds the frame back until it has run out.
checkEqual(RenderIsRendering(), true, "rendering at the start")
RenderDelay(1)
checkEqual(RenderIsRendering(), false, "a delay of one frame holds the next back")
RenderDelay(5)
RenderDelay(3)
checkEqual(RenderIsRendering(), false, "a delay holds the frame back")
RenderEnable(false)
checkEqual(RenderIsRendering(), false, "switched off")
RenderEnable(true)

-- Quality indexes go both ways.
RenderSetCurQualityLevel(5)
checkEqual(RenderGetCurQualityLevel(), 5, "quality index 5")
RenderSetCurQualityLevel(10)
checkEqual(RenderGetCurQualityLevel(), 5, "an index outside 1 to 9 does nothing")
for _, index in ipairs({1, 4, 9}) do
    RenderSetCurQualityLevel(index)
    checkEqual(RenderGetCurQualityLevel(), index, "quality index " .. index)
end
RenderSetCurQualityLevel(0)
checkEqual(RenderGetCurQualityLevel(), 9, "nor does 0")
checkEqual(#RenderGetQualityLevels(), 9, "nine quality levels")

local preferences = GetPreferences()

-- The packer ships the window's preferences, so the render settings are there to be set.
local size = preferences["Window Size"]
checkEqual(size and size.x, 800, "the window is 800 wide")
checkEqual(size and size.y, 450, "and 450 high")
checkEqual(preferences["Windowed"], false, "the game starts full screen")
checkEqual(preferences["Game Window Name"], "Kestrune Games", "the window's title")
preferences["Background Color"] = { r = 0.5, g = 0.25, b = 1, a = 1 }
checkEqual(preferences["Background Color"].g, 0.25, "the background colour is kept")
RenderSetQualityLevel(-7)
checkEqual(preferences["Fullscreen anti-aliasing quality"], -1, "anti-aliasing below -1 stores -1")
preferences["Lightmaps only"] = true
RenderLightmaps(false)
checkEqual(preferences["Lightmaps only"], false, "lightmaps only goes off")
RenderLightmaps(true)
checkEqual(preferences["Base Texture only"], false, "base texture only is off again")
checkEqual(preferences["Lightmaps only"], false, "lightmaps only stays off")

-- The screenshot waits for the next frame that is presented.
ScreenShot("shot.bmp")
ThreadStart(function()
    for i = 1, 8 do Yield() end
    checkEqual(RenderIsRendering(), true, "the delay has run out")
    checkEqual(FileExists("shot.bmp"), true, "the screenshot was written")
    -- A script may draw a frame at once, in the middle of its work.
    ScreenShot("now.bmp")
    Render()
    checkEqual(FileExists("now.bmp"), true, "Render presents a frame in the middle of the script")

    -- A new anti-aliasing level rebuilds the back buffer at the next present.
    RenderSetQualityLevel(1)
    frames(2)
    checkEqual(RenderGetQualityLevel(), 1, "two samples a pixel")
    RenderSetQualityLevel(0)
    frames(2)
    checkEqual(RenderGetQualityLevel(), 0, "and none again")
    done()
end)
