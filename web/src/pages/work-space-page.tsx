import { useNavigate } from "react-router";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { Button } from "@/components/ui/button";
import { typographyH1, typographyP } from "@/components/ui/typography";
import { ROUTES } from "@/lib/routes";
import { pickWorkspace } from "@/workspace/files-service";

export function WorkSpacePageView({ t, onPick }: { t: TFunction; onPick: () => void }) {
  return (
    <div className="flex flex-col items-center justify-center gap-4 h-full">
      {/* Within the page's margins, also for a long heading or a Korean sentence. */}
      <div className="flex w-full max-w-2xl flex-col gap-4 px-8">
        <h1 className={typographyH1}>{t("pages.work_space_page.title")}</h1>
        <p className={typographyP}>{t("pages.work_space_page.description")}</p>
        <Button data-testid="pick-workspace-button" onClick={onPick}>
          {t("pages.work_space_page.pick_workspace")}
        </Button>
      </div>
    </div>
  );
}

export function WorkSpacePage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const onPick = () => {
    // A closed picker keeps the workspace as it was; nothing to show.
    pickWorkspace().catch(() => undefined);
    navigate(ROUTES.NO_CURRENT_FILE);
  };
  return <WorkSpacePageView t={t} onPick={onPick} />;
}
