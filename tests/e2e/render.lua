require "check"

-- The frame gate: a delay only rises, and holds the frame back until it has run out.
checkEqual(RenderIsRendering(), true, "rendering at the start")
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
checkEqual(#RenderGetQualityLevels(), 9, "nine quality levels")

local preferences = GetPreferences()
RenderSetQualityLevel(-7)
checkEqual(preferences["Fullscreen anti-aliasing quality"], -1, "anti-aliasing below -1 stores -1")
RenderLightmaps(false)
RenderLightmaps(true)
checkEqual(preferences["Base Texture only"], false, "base texture only is off again")
checkEqual(preferences["Lightmaps only"], false, "lightmaps only stays off")

-- The screenshot waits for the next frame that is presented.
ScreenShot("shot.bmp")
ThreadStart(function()
    for i = 1, 8 do Yield() end
    checkEqual(RenderIsRendering(), true, "the delay has run out")
    checkEqual(FileExists("shot.bmp"), true, "the screenshot was written")
    done()
end)
