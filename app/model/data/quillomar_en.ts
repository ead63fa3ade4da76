<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>quillomar::Sentence</name>
    <message numerus="yes">
        <source>%1 The crossing stopped. %n file(s) are on the drive but not recorded; they will be recognised the next time they cross.</source>
        <translation>
            <numerusform>%1 The crossing stopped. %n file is on the drive but not recorded; it will be recognised the next time it crosses.</numerusform>
            <numerusform>%1 The crossing stopped. %n files are on the drive but not recorded; they will be recognised the next time they cross.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Stopped after %n file(s) in a row failed. Check the cable and the destination drive. Last problem: %1</source>
        <translation>
            <numerusform>Stopped after %n file in a row failed. Check the cable and the destination drive. Last problem: %1</numerusform>
            <numerusform>Stopped after %n files in a row failed. Check the cable and the destination drive. Last problem: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Stopped after %n file(s) in a row that the phone would not hand over, though it still lists them.</source>
        <translation>
            <numerusform>Stopped after %n file in a row that the phone would not hand over, though it still lists them.</numerusform>
            <numerusform>Stopped after %n files in a row that the phone would not hand over, though it still lists them.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quillomar::app::BrowseView</name>
    <message numerus="yes">
        <source>All %Ln item(s) will cross · %1</source>
        <translation>
            <numerusform>%Ln item will cross · %1</numerusform>
            <numerusform>All %Ln items will cross · %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quillomar::app::ByteCount</name>
    <message numerus="yes">
        <source>%n bytes</source>
        <translation>
            <numerusform>%n bytes</numerusform>
            <numerusform>%n bytes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quillomar::app::CrossingState</name>
    <message numerus="yes">
        <source>about %n minute(s) left</source>
        <translation>
            <numerusform>about %n minute left</numerusform>
            <numerusform>about %n minutes left</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quillomar::app::FreeSpaceBox</name>
    <message numerus="yes">
        <source>Delete %Ln item(s) from phone…</source>
        <translation>
            <numerusform>Delete %Ln item from phone…</numerusform>
            <numerusform>Delete %Ln items from phone…</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quillomar::app::LandedState</name>
    <message numerus="yes">
        <source>%Ln item(s) may have been deleted.</source>
        <translation>
            <numerusform>%Ln item may have been deleted.</numerusform>
            <numerusform>%Ln items may have been deleted.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln item(s) were deleted from %1.</source>
        <translation>
            <numerusform>%Ln item was deleted from %1.</numerusform>
            <numerusform>%Ln items were deleted from %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln item(s) were kept on the phone.</source>
        <translation>
            <numerusform>%Ln item was kept on the phone.</numerusform>
            <numerusform>%Ln items were kept on the phone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln item(s) were no longer on the phone.</source>
        <translation>
            <numerusform>%Ln item was no longer on the phone.</numerusform>
            <numerusform>%Ln items were no longer on the phone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln item(s) were not tried and are still on the phone.</source>
        <translation>
            <numerusform>%Ln item was not tried and is still on the phone.</numerusform>
            <numerusform>%Ln items were not tried and are still on the phone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln item(s) were skipped after repeated read errors. They are still on your phone.</source>
        <translation>
            <numerusform>%Ln item was skipped after repeated read errors. It is still on your phone.</numerusform>
            <numerusform>%Ln items were skipped after repeated read errors. They are still on your phone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln item(s) were skipped. They are still on your phone.</source>
        <translation>
            <numerusform>%Ln item was skipped. It is still on your phone.</numerusform>
            <numerusform>%Ln items were skipped. They are still on your phone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln landed item(s) are still on %1. They are safe on your computer.</source>
        <translation>
            <numerusform>%Ln landed item is still on %1. They are safe on your computer.</numerusform>
            <numerusform>%Ln landed items are still on %1. They are safe on your computer.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln selected item(s) were not tried. They are still on your phone.</source>
        <translation>
            <numerusform>%Ln selected item was not tried. It is still on your phone.</numerusform>
            <numerusform>%Ln selected items were not tried. They are still on your phone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %Ln landed item(s) from %1?</source>
        <translation>
            <numerusform>Delete %Ln landed item from %1?</numerusform>
            <numerusform>Delete %Ln landed items from %1?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Deleting %Ln item(s) from %1…</source>
        <translation>
            <numerusform>Deleting %Ln item from %1…</numerusform>
            <numerusform>Deleting %Ln items from %1…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Show %Ln item(s)</source>
        <translation>
            <numerusform>Show %Ln item</numerusform>
            <numerusform>Show %Ln items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The phone would not let %Ln item(s) be deleted. Unlock it and check that it allows file access, then try again.</source>
        <translation>
            <numerusform>The phone would not let %Ln item be deleted. Unlock it and check that it allows file access, then try again.</numerusform>
            <numerusform>The phone would not let %Ln items be deleted. Unlock it and check that it allows file access, then try again.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quillomar::app::MonthSectionHeader</name>
    <message numerus="yes">
        <source>%Ln item(s) · %1</source>
        <translation>
            <numerusform>%Ln item · %1</numerusform>
            <numerusform>%Ln items · %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quillomar::app::ScanningView</name>
    <message numerus="yes">
        <source>%Ln item(s) so far</source>
        <translation>
            <numerusform>%Ln item so far</numerusform>
            <numerusform>%Ln items so far</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln item(s) so far · %1</source>
        <translation>
            <numerusform>%Ln item so far · %1</numerusform>
            <numerusform>%Ln items so far · %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>about %Ln minute(s)</source>
        <translation>
            <numerusform>about %Ln minute</numerusform>
            <numerusform>about %Ln minutes</numerusform>
        </translation>
    </message>
</context>
</TS>
