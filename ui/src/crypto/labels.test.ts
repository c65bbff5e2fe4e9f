import { describe, expect, it } from "vitest";
import { EXPORT_AAD, itemLabel, localRowLabel, userKeyAad, workspaceMetadataLabel } from "./labels";
import { RECOVERY_KDF_CONTEXT } from "./userKeys";

const WS = "0190d8a4-7c1e-7a00-8000-000000000001";
const ID = "0190d8a4-7c1e-7a00-8000-0000000000a1";

describe("labels", () => {
  // Stored and uploaded data was sealed with these exact texts: a change here makes it unreadable.
  it("keeps every label form and the recovery context unchanged", () => {
    expect({
      item: itemLabel(WS, ID, "request"),
      workspace: workspaceMetadataLabel(WS),
      passphrase: userKeyAad(ID, "passphrase"),
      recovery: userKeyAad(ID, "recovery"),
      local: localRowLabel("items", ID),
      export: EXPORT_AAD,
      recoveryContext: RECOVERY_KDF_CONTEXT,
    }).toMatchInlineSnapshot(`
      {
        "export": "vlr|export",
        "item": "vlr|0190d8a4-7c1e-7a00-8000-000000000001|0190d8a4-7c1e-7a00-8000-0000000000a1|request",
        "local": "vlr|local|items|0190d8a4-7c1e-7a00-8000-0000000000a1",
        "passphrase": "vlr|userkey|0190d8a4-7c1e-7a00-8000-0000000000a1|passphrase",
        "recovery": "vlr|userkey|0190d8a4-7c1e-7a00-8000-0000000000a1|recovery",
        "recoveryContext": "vlrrecov",
        "workspace": "vlr|0190d8a4-7c1e-7a00-8000-000000000001|workspace|metadata",
      }
    `);
  });

  it("has a ten-character export label and an eight-character recovery context", () => {
    expect(EXPORT_AAD).toHaveLength(10);
    expect(RECOVERY_KDF_CONTEXT).toHaveLength(8);
  });

  it("never gives two purposes the same label", () => {
    const labels = [
      itemLabel(WS, ID, "collection"),
      itemLabel(WS, ID, "folder"),
      workspaceMetadataLabel(WS),
      userKeyAad(WS, "passphrase"),
      userKeyAad(WS, "recovery"),
      localRowLabel(WS, ID),
      EXPORT_AAD,
    ];
    expect(new Set(labels).size).toBe(labels.length);
  });
});
