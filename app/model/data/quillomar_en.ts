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
        <source>All %1 item(s) will cross · %2</source>
        <translation>
            <numerusform>%1 item will cross · %2</numerusform>
            <numerusform>All %1 items will cross · %2</numerusform>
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
        <source>Delete %1 item(s) from phone…</source>
        <translation>
            <numerusform>Delete %1 item from phone…</numerusform>
            <numerusform>Delete %1 items from phone…</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quillomar::app::LandedState</name>
    <message numerus="yes">
        <source>%1 item(s) may have been deleted.</source>
        <translation>
            <numerusform>%1 item may have been deleted.</numerusform>
            <numerusform>%1 items may have been deleted.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 item(s) were deleted from %2.</source>
        <translation>
            <numerusform>%1 item was deleted from %2.</numerusform>
            <numerusform>%1 items were deleted from %2.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 item(s) were kept on the phone.</source>
        <translation>
            <numerusform>%1 item was kept on the phone.</numerusform>
            <numerusform>%1 items were kept on the phone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 item(s) were no longer on the phone.</source>
        <translation>
            <numerusform>%1 item was no longer on the phone.</numerusform>
            <numerusform>%1 items were no longer on the phone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 item(s) were not tried and are still on the phone.</source>
        <translation>
            <numerusform>%1 item was not tried and is still on the phone.</numerusform>
            <numerusform>%1 items were not tried and are still on the phone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 item(s) were skipped after read errors. They are still on your phone.</source>
        <translation>
            <numerusform>%1 item was skipped after a read error. It is still on your phone.</numerusform>
            <numerusform>%1 items were skipped after read errors. They are still on your phone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 item(s) were skipped after repeated read errors. They are still on your phone.</source>
        <translation>
            <numerusform>%1 item was skipped after repeated read errors. It is still on your phone.</numerusform>
            <numerusform>%1 items were skipped after repeated read errors. They are still on your phone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 item(s) were skipped. They are still on your phone.</source>
        <translation>
            <numerusform>%1 item was skipped. It is still on your phone.</numerusform>
            <numerusform>%1 items were skipped. They are still on your phone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 landed item(s) are still on %2. They are safe on your computer.</source>
        <translation>
            <numerusform>%1 landed item is still on %2. They are safe on your computer.</numerusform>
            <numerusform>%1 landed items are still on %2. They are safe on your computer.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 selected item(s) were not tried. They are still on your phone.</source>
        <translation>
            <numerusform>%1 selected item was not tried. It is still on your phone.</numerusform>
            <numerusform>%1 selected items were not tried. They are still on your phone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Delete %1 landed item(s) from %2?</source>
        <translation>
            <numerusform>Delete %1 landed item from %2?</numerusform>
            <numerusform>Delete %1 landed items from %2?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Deleting %1 item(s) from %2…</source>
        <translation>
            <numerusform>Deleting %1 item from %2…</numerusform>
            <numerusform>Deleting %1 items from %2…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Show %1 item(s)</source>
        <translation>
            <numerusform>Show %1 item</numerusform>
            <numerusform>Show %1 items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The phone refused to delete %1 item(s) because its storage is read-only.</source>
        <translation>
            <numerusform>The phone refused to delete %1 item because its storage is read-only.</numerusform>
            <numerusform>The phone refused to delete %1 items because its storage is read-only.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The phone refused to delete %1 item(s), though it still lists them.</source>
        <translation>
            <numerusform>The phone refused to delete %1 item, though it still lists it.</numerusform>
            <numerusform>The phone refused to delete %1 items, though it still lists them.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The phone would not let %1 item(s) be deleted. Unlock it and check that it allows file access, then try again.</source>
        <translation>
            <numerusform>The phone would not let %1 item be deleted. Unlock it and check that it allows file access, then try again.</numerusform>
            <numerusform>The phone would not let %1 items be deleted. Unlock it and check that it allows file access, then try again.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quillomar::app::MonthSectionHeader</name>
    <message numerus="yes">
        <source>%1 item(s) · %2</source>
        <translation>
            <numerusform>%1 item · %2</numerusform>
            <numerusform>%1 items · %2</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quillomar::app::ScanningView</name>
    <message numerus="yes">
        <source>%1 item(s) so far</source>
        <translation>
            <numerusform>%1 item so far</numerusform>
            <numerusform>%1 items so far</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 item(s) so far · %2</source>
        <translation>
            <numerusform>%1 item so far · %2</numerusform>
            <numerusform>%1 items so far · %2</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>started about %n minute(s) ago</source>
        <translation>
            <numerusform>started about %n minute ago</numerusform>
            <numerusform>started about %n minutes ago</numerusform>
        </translation>
    </message>
</context>
</TS>
