# JUCE 7.0.5's LV2 client exposes parameters as patch properties, whose values a host learns only from
# the patch:Set messages the plug-in sends. The client sent them only when a value changed, so hosts
# showed 0 for every parameter the plug-in had not moved since it was created, and it ignored the
# patch:Get with which hosts ask for the values. The LV2 target compiles a mended copy of the client:
# every value goes out with the first block, after a state restore and in answer to patch:Get.
include("${CMAKE_CURRENT_LIST_DIR}/JucePatch.cmake")

function(parlotron_patch_juce_lv2_client target)
    set(client "juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
    parlotron_juce_patch_begin("${client}")

    parlotron_juce_patch_replace_once("    struct Options\n    {\n        bool parameterValue, gestureBegin, gestureEnd;\n    };"
"    // Queued like a change the plug-in made itself, and sent with the next block's output.
    void announceAll() noexcept
    {
        for (size_t index = 0; index < indexToUridMap.size(); ++index)
            stateCache.setValueAndBits (index, legacyParameters.getParamForIndex ((int) index)->getValue(), newClientValue);
    }

    void announce (LV2_URID urid) noexcept
    {
        const auto it = uridToIndexMap.find (urid);

        if (it != uridToIndexMap.end())
            stateCache.setValueAndBits (it->second, legacyParameters.getParamForIndex ((int) it->second)->getValue(), newClientValue);
    }

    struct Options\n    {\n        bool parameterValue, gestureBegin, gestureEnd;\n    };")

    # A new instance: the host knows none of the values yet.
    parlotron_juce_patch_replace_once("        processor->setPlayHead (&playHead);\n        prepare (sampleRate, (int) maxBlockSize);\n"
                                      "        processor->setPlayHead (&playHead);\n        prepare (sampleRate, (int) maxBlockSize);\n        parameters.announceAll();\n")

    parlotron_juce_patch_replace_once("            patchSetHelper.processPatchSet (event, Callback { *this });\n"
                                      "            patchSetHelper.processPatchSet (event, Callback { *this });\n            answerPatchGet (event);\n")

    # A restore moves only the parameters whose values differ, but the host needs all of them.
    parlotron_juce_patch_replace_once("            processor->setCurrentProgram (programIndex);\n            return LV2_STATE_SUCCESS;"
                                      "            processor->setCurrentProgram (programIndex);\n            parameters.announceAll();\n            return LV2_STATE_SUCCESS;")
    parlotron_juce_patch_replace_once("        processor->setStateInformation (block.getData(), (int) block.getSize());\n"
                                      "        processor->setStateInformation (block.getData(), (int) block.getSize());\n        parameters.announceAll();\n")

    parlotron_juce_patch_replace_once("    void deactivate() {}\n"
"    void deactivate() {}

    // A patch:Get for the plug-in asks for one property, or for all of them when it names none.
    void answerPatchGet (const LV2_Atom_Event* event) noexcept
    {
        if (event->body.type != mLV2_ATOM__Object && event->body.type != mLV2_ATOM__Blank)
            return;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != mLV2_PATCH__Get)
            return;

        const LV2_Atom* subject  = nullptr;
        const LV2_Atom* property = nullptr;

        LV2_Atom_Object_Query query[] { { mLV2_PATCH__subject,  &subject },
                                        { mLV2_PATCH__property, &property },
                                        LV2_ATOM_OBJECT_QUERY_END };

        lv2_atom_object_query (object, query);

        if (! patchSetHelper.isPlugin (subject))
            return;

        if (property == nullptr)
            parameters.announceAll();
        else if (property->type == mLV2_ATOM__URID)
            parameters.announce (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
    }
")

    parlotron_juce_patch_replace_once("    X (LV2_PATCH__Set)\n    X (LV2_STATE__StateChanged)\n"
                                      "    X (LV2_PATCH__Set)\n    X (LV2_STATE__StateChanged)\n    X (LV2_ATOM__Blank)\n    X (LV2_ATOM__Object)\n    X (LV2_ATOM__URID)\n    X (LV2_PATCH__Get)\n    X (LV2_PATCH__property)\n    X (LV2_PATCH__subject)\n")

    parlotron_juce_patch_end()
    parlotron_juce_use_patched_client(${target} LV2 "${client}")
endfunction()
